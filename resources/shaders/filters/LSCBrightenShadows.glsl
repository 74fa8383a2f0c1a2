// Lifts dark parts by the local-contrast value h of the pixel (red channel of S1) and re-lights the
// colour of S0 to the new luminance, keeping its hue.
uniform sampler2D S0;
uniform sampler2D S1;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float strength;

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec3 rgb = texture2D(S0, p * source_scale[0] + source_trans[0]).rgb;
    float h = texture2D(S1, p * source_scale[1] + source_trans[1]).r;
    float l = dot(rgb, vec3(0.33333331, 0.5, 0.16666666));
    float c = pow(max(0.5 - 0.5 * cos(3.1415 * h), 0.0), 0.4) + 1.0 / (800.0 * h * h + 1.0);
    float m = clamp(1.0 - (1.0 - h) * (c * strength + 1.0 - strength), 0.0, 1.0);
    float t = (l - h) * (m / (h + 0.000001)) + m;
    vec3 result = vec3(0.0);
    if (l >= 0.001) {
        float k = t / l;
        if (l > 0.999) {
            result = clamp(k * rgb, 0.0, 1.0);
        } else {
            float lambda = log(l);
            // pow(t, log(c) / lambda) with c = 0 tends to 0 for t < 1.
            vec3 e = log(max(rgb, vec3(1e-30))) / lambda;
            result = clamp(0.5 * pow(vec3(max(t, 0.0)), e) + 0.5 * k * rgb, 0.0, 1.0);
        }
    }
    gl_FragColor = vec4(result, 1.0);
}
