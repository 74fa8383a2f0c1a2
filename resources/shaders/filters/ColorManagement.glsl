// Converts the colours of S0 between two profiles through the colour cube held in S1: row r,
// column g * cubesamples.z + b holds the sample of red index r, green index g and blue index b.
// The cube is blended trilinearly by hand from texel centres, so the texture's own filtering does
// not matter; INTERPOLATION is accepted for compatibility and takes the same road. Alpha is kept.
uniform sampler2D S0;
uniform sampler2D S1;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec3 cubesamples;
uniform vec3 cubedims;

vec3 cubeSample(float r, float g, float b)
{
    vec2 texel = vec2(g * cubesamples.z + b, r) + vec2(0.5);
    return texture2D(S1, texel * source_scale[1] + source_trans[1]).rgb;
}

void main()
{
    vec4 c = texture2D(S0, gl_TexCoord[0].xy * source_scale[0] + source_trans[0]);
    vec3 top = cubesamples - vec3(1.0);
    // NaN fails both comparisons and becomes 0, as on the CPU.
    vec3 v = vec3(c.r > 0.0 ? min(c.r, 1.0) : 0.0, c.g > 0.0 ? min(c.g, 1.0) : 0.0, c.b > 0.0 ? min(c.b, 1.0) : 0.0);
    vec3 p = v * top;
    vec3 lo = floor(p);
    vec3 hi = min(lo + vec3(1.0), top);
    vec3 t = p - lo;

    vec3 c00 = mix(cubeSample(lo.r, lo.g, lo.b), cubeSample(lo.r, lo.g, hi.b), t.b);
    vec3 c01 = mix(cubeSample(lo.r, hi.g, lo.b), cubeSample(lo.r, hi.g, hi.b), t.b);
    vec3 c10 = mix(cubeSample(hi.r, lo.g, lo.b), cubeSample(hi.r, lo.g, hi.b), t.b);
    vec3 c11 = mix(cubeSample(hi.r, hi.g, lo.b), cubeSample(hi.r, hi.g, hi.b), t.b);
    vec3 rgb = mix(mix(c00, c01, t.g), mix(c10, c11, t.g), t.r);
    gl_FragColor = vec4(rgb, c.a);
}
