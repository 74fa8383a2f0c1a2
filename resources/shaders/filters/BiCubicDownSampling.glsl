// Resamples S0 with the four-tap cubic of Keys (a = -0.5), separably: "scale" is input pixels per
// output pixel on each axis, "inputSize" the source size, whose edge pixels repeat outward.
// "clampResult" above 0.5 limits the result to [0, 1].
uniform sampler2D S0;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec2 scale;
uniform vec2 inputSize;
uniform float clampResult;

vec4 weights(float t)
{
    return vec4(((2.0 - t) * t - 1.0) * t * 0.5, t * t * (3.0 * t - 5.0) * 0.5 + 1.0,
                ((4.0 - 3.0 * t) * t + 1.0) * t * 0.5, (t - 1.0) * t * t * 0.5);
}

vec4 texel(float x, float y)
{
    vec2 p = clamp(vec2(x, y), vec2(0.0), inputSize - vec2(1.0)) + vec2(0.5);
    return texture2D(S0, p * source_scale[0] + source_trans[0]);
}

vec4 row(vec4 wx, float ix, float y)
{
    return ((wx.x * texel(ix - 1.0, y) + wx.y * texel(ix, y)) + wx.z * texel(ix + 1.0, y)) + wx.w * texel(ix + 2.0, y);
}

void main()
{
    // The output pixel's centre in input pixels, its second tap and the distance past it.
    vec2 u = gl_TexCoord[0].xy * scale;
    vec2 i = floor(u - vec2(0.5));
    vec2 t = (u - i) - vec2(0.5);
    vec4 wx = weights(t.x);
    vec4 wy = weights(t.y);
    vec4 v = ((wy.x * row(wx, i.x, i.y - 1.0) + wy.y * row(wx, i.x, i.y)) + wy.z * row(wx, i.x, i.y + 1.0))
             + wy.w * row(wx, i.x, i.y + 2.0);
    if (clampResult > 0.5)
        v = vec4(v.r >= 0.0 ? min(v.r, 1.0) : 0.0, v.g >= 0.0 ? min(v.g, 1.0) : 0.0,
                 v.b >= 0.0 ? min(v.b, 1.0) : 0.0, v.a >= 0.0 ? min(v.a, 1.0) : 0.0);
    gl_FragColor = v;
}
