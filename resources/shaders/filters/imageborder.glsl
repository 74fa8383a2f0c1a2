// Image borders. Type 0 leaves the picture, 13 and 14 paint a plain black or white frame, 1 to 12
// draw a dark band next to the picture and a light band outside it, shaped by the edge distance,
// two rotated grunge samples, a variation texture, edge stripes and corner textures. S0 is the
// picture, S1 to S5 the paper textures (each one whole tile), S6 the style lookup.
#ifndef CAN_BE_COLORIZED
#define CAN_BE_COLORIZED 0
#endif

uniform sampler2D S0;
uniform sampler2D S1;
uniform sampler2D S2;
uniform sampler2D S3;
uniform sampler2D S4;
uniform sampler2D S5;
uniform sampler2D S6;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec2 source_res[SOURCECOUNT];

uniform vec2 imageSize;
uniform vec2 texture1Size;
uniform vec2 texture2Size;
uniform vec2 texture3Size;
uniform vec2 texture4Size;
uniform vec2 texture5Size;
uniform float borderType;
uniform float borderSize;
uniform float borderSpread;
uniform float borderRandom;
#if CAN_BE_COLORIZED
uniform float colorize;
#endif
uniform float border1;
uniform float border2;
uniform float border3;
uniform float border4;
uniform float border5;
uniform float border6;
uniform float border7;
uniform float border8;
uniform float border9;
uniform vec3 stripe_selector;
uniform float grunge_texture_selector;
uniform vec3 grunge_channel_selector;

const float greyZero = 0.498039216; // 127 / 255: the grey that counts as zero in every texture
const float margin = 0.15;

// Each product and sum of the texture coordinates is rounded on its own, in the processor kernel's
// order: left to itself the compiler fuses products into sums and reorders sums, and the seed terms
// (c * 12.3578 reaches 123566 at the largest seed) keep so few fraction bits that one rounding more
// or less moves a stripe by a third of a texel, and the steep band edges show it. max() with a
// bound no finite value reaches is an operation the compiler cannot look through.
float r(float v)
{
    return max(v, -3.0e38);
}

vec2 r(vec2 v)
{
    return max(v, vec2(-3.0e38));
}

// A wrapped texel index; rounding up to the size starts again at 0.
float wrapIndex(float t, float size)
{
    return (t >= 0.0 && t < size) ? floor(t) : 0.0;
}

vec4 texel(sampler2D s, vec2 scale, vec2 trans, vec2 ij)
{
    return texture2D(s, (ij + vec2(0.5)) * scale + trans);
}

// Bilinear, repeated in both directions, at (u, v) in units of the texture's size.
vec4 sampleRepeated(sampler2D s, vec2 scale, vec2 trans, vec2 size, vec2 uv)
{
    vec2 X = r(uv * size);
    vec2 i0 = vec2(wrapIndex(size.x * fract(X.x / size.x), size.x), wrapIndex(size.y * fract(X.y / size.y), size.y));
    vec2 X1 = r(X + vec2(1.0));
    vec2 i1 = vec2(wrapIndex(size.x * fract(X1.x / size.x), size.x), wrapIndex(size.y * fract(X1.y / size.y), size.y));
    vec2 f = fract(X);
    vec4 top = mix(texel(s, scale, trans, i0), texel(s, scale, trans, vec2(i1.x, i0.y)), f.x);
    vec4 bottom = mix(texel(s, scale, trans, vec2(i0.x, i1.y)), texel(s, scale, trans, i1), f.x);
    return mix(top, bottom, f.y);
}

float grungeSample(vec2 uv)
{
    vec4 t;
    if (grunge_texture_selector == 1.0)
        t = sampleRepeated(S1, source_scale[1], source_trans[1], texture1Size, uv);
    else
        t = sampleRepeated(S5, source_scale[5], source_trans[5], texture5Size, uv);
    return dot(t.rgb, grunge_channel_selector);
}

// The powers go through the processor kernel's approximations (fastPow), not pow: the edge
// distance raises to the 250th power and the bands' edges are steep, so pow's different rounding
// moved band edges visibly.
float ease(float s)
{
    if (s <= 0.5)
        return 0.5 * fastPow(2.0 * s, 3.0);
    return 1.0 - 0.5 * fastPow(2.0 - 2.0 * s, 3.0);
}

float edgeDistance(vec2 xy, vec2 last, float D)
{
    float dt = clamp(xy.y * D, 0.0, 1.0), db = clamp((last.y - xy.y) * D, 0.0, 1.0);
    float dl = clamp(xy.x * D, 0.0, 1.0), dr = clamp((last.x - xy.x) * D, 0.0, 1.0);
    float sum = fastPow(1.0 - db, 250.0) + fastPow(1.0 - dt, 250.0) + fastPow(1.0 - dl, 250.0) + fastPow(1.0 - dr, 250.0);
    return 16.666668 * (1.0 - fastPow(sum, 0.004));
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec4 picture = texture2D(S0, p * source_scale[0] + source_trans[0]);
    float t = borderType >= 0.0 ? floor(borderType + 0.5) : -floor(-borderType + 0.5);
    vec2 xy = floor(p);
    vec2 last = imageSize - vec2(1.0);
    float shorter = min(last.x, last.y);
    // Nothing to frame on a picture one pixel wide or high.
    if (t == 0.0 || shorter <= 0.0) {
        gl_FragColor = picture;
        return;
    }

    vec4 low = vec4(0.0, 0.0, 0.0, 1.0);
    vec4 high = vec4(1.0);
#if CAN_BE_COLORIZED
    if (colorize > 0.0) {
        low = vec4(texel(S6, source_scale[6], source_trans[6], vec2(0.0)).rgb, 1.0);
        high = vec4(texel(S6, source_scale[6], source_trans[6], vec2(source_res[6].x - 1.0, 0.0)).rgb, 1.0);
    }
#endif

    if (t < 1.0 || t > 12.0) {
        float bw = floor(shorter * 0.06 * borderSize + 1.0);
        bool frame = xy.x < bw || xy.y < bw || xy.x > last.x - bw || xy.y > last.y - bw;
        gl_FragColor = frame ? (t == 13.0 ? low : high) : picture;
        return;
    }

    float c = borderRandom;
    float D = 1.0 / shorter;
    float M = 1.0 / max(last.x, last.y);
    float Xn = r(last.x * D), Yn = r(last.y * D);
    float xn = r(xy.x * D), yn = r(xy.y * D);
    float theta1 = r(r(fract(r(c * 1242.765)) * 0.15) + 0.05);
    float theta2 = r(r(fract(r(r(c * 234.2341) + 2345.157)) * 0.15) + 0.05);
    float cos1 = cos(theta1), sin1 = sin(theta1), cos2 = cos(theta2), sin2 = sin(theta2);
    vec2 grungeSize = grunge_texture_selector == 1.0 ? texture1Size : texture5Size;

    float U = grungeSample(vec2(r(r(c * 0.239) + r(r(r(xy.x * cos1) - r(xy.y * sin1)) / grungeSize.x)),
                                r(r(c * 0.765) + r(r(r(xy.x * sin1) + r(xy.y * cos1)) / grungeSize.y))));
    float V = grungeSample(vec2(r(r(c * 0.392) + r(r(r(xy.x * cos2) - r(xy.y * sin2)) / grungeSize.x)),
                                r(r(c * 0.565) + r(r(r(xy.x * sin2) + r(xy.y * cos2)) / grungeSize.y))));
    float T = sampleRepeated(S2, source_scale[2], source_trans[2], texture2Size,
                             vec2(r(r(c * 0.92) + r(xy.x * M)), r(r(c * 0.32) + r(xy.y * M)))).r - greyZero;

    float S = 0.0;
    float e = r(Yn - yn);
    bool inBand = true;
    vec2 stripeUV;
    if (yn < margin && yn < xn && xn < r(Xn - yn))
        stripeUV = vec2(xn / Xn, fract(r(r(yn * 6.6666665) + r(c * 12.3578))));
    else if (yn > r(Yn - margin) && e < xn && xn < r(Xn - e))
        stripeUV = vec2(xn / Xn, fract(r(r(r(e * 6.6666665) + r(c * 7.9624)) + 0.234)));
    else if (xn < margin)
        stripeUV = vec2(yn / Yn, fract(r(r(r(xn * 6.6666665) + r(c * 5.4467)) + 0.875)));
    else if (xn > r(Xn - margin))
        stripeUV = vec2(yn / Yn, fract(r(r(r(r(Xn - xn) * 6.6666665) + r(c * 2.7326)) + 0.345)));
    else
        inBand = false;
    if (inBand)
        S = dot(sampleRepeated(S3, source_scale[3], source_trans[3], texture3Size, stripeUV).rgb, stripe_selector) -
            greyZero;

    float C0 = 1.0, C1 = 0.0;
    bool top = yn < margin, bottom = yn > r(Yn - margin), left = xn < margin, right = xn > r(Xn - margin);
    if ((top || bottom) && (left || right)) {
        vec2 q, offset;
        float f;
        if (top && left) {
            q = vec2(xn, yn) / margin; offset = vec2(0.5, 0.5); f = 1.0;
        } else if (top && right) {
            q = vec2(r(xn - r(Xn - margin)), yn) / margin; offset = vec2(0.0, 0.5); f = 3.122;
        } else if (bottom && left) {
            q = vec2(xn, r(yn - r(Yn - margin))) / margin; offset = vec2(0.5, 0.0); f = 1.298;
        } else {
            q = vec2(r(xn - r(Xn - margin)), r(yn - r(Yn - margin))) / margin; offset = vec2(0.0); f = 1.783;
        }
        q = r(q);
        vec2 jitter = r(vec2(fract(r(f * r(c * 1.5234))), fract(r(f * r(c * 3.75356)))) * 0.05);
        C0 = sampleRepeated(S4, source_scale[4], source_trans[4], texture4Size, r(r(q / 2.0) + offset)).r;
        C1 = sampleRepeated(S4, source_scale[4], source_trans[4], texture4Size, r(r(r(q + jitter) / 2.0) + offset)).g -
             greyZero;
    }

    float E = edgeDistance(xy, last, D);
    float tA = ((U - greyZero) * border7 + E + T * border9 + C1 * border5 + borderSpread - borderSize) * border2;
    float tB = ((V - greyZero) * border8 + E + S * C0 * border1 + C1 * border6 + border4 - borderSize) * border3;
    float a = ease(clamp(tA, 0.0, 1.0));
    float b = ease(clamp(tB, 0.0, 1.0));
    gl_FragColor = (1.0 - b) * high + b * ((1.0 - a) * low + a * picture);
}
