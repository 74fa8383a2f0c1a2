// Share of the inking control points among all activated ones, by colour key and distance; the
// points are the first handleCount rows of the 8 x 99 parameter image S1.
uniform sampler2D S0;
uniform sampler2D S1;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float handleCount;

vec4 parameterTexel(float column, float row)
{
    return texture2D(S1, (vec2(column, row) + 0.5) * source_scale[1] + source_trans[1]);
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec3 c = texture2D(S0, p * source_scale[0] + source_trans[0]).rgb;
    // The pixel's position as the CPU counts it: the column and row, not the centre.
    vec2 xy = floor(p);
    vec3 q = vec3(1.4691 * c.r + 0.63115 * c.g + 0.3348 * c.b, -0.6856 * c.g - 4.2318 * c.b,
                  -2.1159 * c.g - 0.7152 * c.b);
    float rows = min(floor(max(handleCount, 0.0)), 99.0);
    float den = 0.000001;
    float num = 0.0;
    for (int i = 0; i < 99; ++i) {
        float row = float(i);
        if (row >= rows)
            break;
        vec4 flags = parameterTexel(2.0, row);
        if (!(flags.r != 0.0))
            continue;
        vec4 place = parameterTexel(3.0, row);
        vec3 key = parameterTexel(4.0, row).rgb;
        vec2 d2 = place.xy - xy;
        float d = 120.0 * abs(q.x - key.x) + 160.0 * abs(q.y - key.y) + 160.0 * abs(q.z - key.z) +
                  place.z * sqrt(dot(d2, d2)) + place.w;
        float w = 1.0 / (d * d * d);
        den += w;
        if (flags.g != 0.0)
            num += w;
    }
    float v = num / den;
    gl_FragColor = vec4(v, v, v, 1.0);
}
