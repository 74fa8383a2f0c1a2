// Toning: the shadow-to-highlight toning colour from the 64 x 64 saturation (S1) and hue (S2) tables
// at the pixel's luma; colourful pixels keep their own colour in proportion to their colourfulness.
uniform sampler2D S0;
uniform sampler2D S1;
uniform sampler2D S2;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float toneStrengthLow;
uniform float toneStrengthHigh;

vec3 hsvToRgb(float h, float s, float v)
{
    float sector = floor(h * 0.016666668);
    float f = (h - sector * 60.0) * 0.016666668;
    float p = (1.0 - s) * v;
    float q = (1.0 - f * s) * v;
    float t = (1.0 - (1.0 - f) * s) * v;
    if (sector < 1.0)
        return vec3(v, t, p);
    if (sector < 2.0)
        return vec3(q, v, p);
    if (sector < 3.0)
        return vec3(p, v, t);
    if (sector < 4.0)
        return vec3(p, q, v);
    if (sector < 5.0)
        return vec3(t, p, v);
    return vec3(v, p, q);
}

// The colour brought to its own luma y: the CPU's re-lighting with y as old and new luma.
vec3 relight(vec3 c, float y)
{
    if (y > 0.999)
        return c;
    if (y < 0.001)
        return vec3(y);
    vec3 cc = max(c, vec3(0.001));
    vec3 x = log2(cc) / log2(y);
    return clamp(pow(vec3(y), x) * 0.3 + 0.7 * c, 0.0, 1.0);
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec3 c = texture2D(S0, p * source_scale[0] + source_trans[0]).rgb;
    float f = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    float k = floor(f * 4095.0 + 0.5);
    k = k >= 0.0 ? min(k, 4095.0) : 0.0;
    float row = floor(k / 64.0);
    vec2 texel = vec2(k - row * 64.0, row) + 0.5;
    float saturation = texture2D(S1, texel * source_scale[1] + source_trans[1]).r;
    float hue = texture2D(S2, texel * source_scale[2] + source_trans[2]).r;
    vec3 toned = hsvToRgb(hue, max(toneStrengthLow, toneStrengthHigh) * saturation, f);
    // A grey pixel has no colour to keep, whatever its luminance rounds to.
    vec3 spread = c.r == c.g && c.g == c.b ? vec3(0.0) : abs(c - vec3(f));
    float colourful = clamp(sqrt(8.0 * max(max(spread.r, spread.g), spread.b)), 0.0, 1.0);
    vec3 own = colourful > 0.0 ? relight(c, f) : toned;
    gl_FragColor = vec4((1.0 - colourful) * toned + colourful * own, 1.0);
}
