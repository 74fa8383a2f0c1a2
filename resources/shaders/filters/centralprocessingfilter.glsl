// The central monochrome conversion of one patch: the colour input and the prepared images become
// one grey value per pixel (or a partly recoloured one where control points ask for it). It follows
// the CPU conversion step by step, with the same fast logarithm and power approximations, so that
// both give the same picture up to the half-float result. Parameters arrive pre-scaled; sources the
// current values do not need arrive empty and are multiplied by zero factors only.
// S0 input, S1 denoised (luma, two chroma), S2..S8 one-channel prepared images, S9 the 256 x 1
// film-curve lookup, S10 the 8 x 99 control-point parameter image.

uniform sampler2D S0;
uniform sampler2D S1;
uniform sampler2D S2;
uniform sampler2D S3;
uniform sampler2D S4;
uniform sampler2D S5;
uniform sampler2D S6;
uniform sampler2D S7;
uniform sampler2D S8;
uniform sampler2D S9;
uniform sampler2D S10;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec2 source_delta[SOURCECOUNT];
uniform vec2 source_res[SOURCECOUNT];
uniform vec2 image_res[SOURCECOUNT];

uniform float originalWidth;
uniform float originalHeight;
uniform float globalBrightness;
uniform float hiBrightness;
uniform float medBrightness;
uniform float loBrightness;
uniform float adaptiveBrightness;
uniform float globalContrast;
uniform float contrastGamma;
uniform float protectedGamma;
uniform float adaptiveWP;
uniform float adaptiveBP;
uniform float softContrast;
uniform float globalStructure;
uniform float hiStructure;
uniform float medStructure;
uniform float loStructure;
uniform float fineStructure;
uniform float protectShadows;
uniform float protectHighlights;
uniform float colorFilterHue;
uniform float colorFilterStrength;
uniform float sensR;
uniform float sensYe;
uniform float sensG;
uniform float sensCy;
uniform float sensB;
uniform float sensMg;
uniform float vigStrength;
uniform float vigShape;
uniform float vigSize;
uniform float vigNorm;
uniform vec2 vigDiameters;
uniform vec2 vigVignetteCenter;
uniform float beStrengthLeft;
uniform float beStrengthRight;
uniform float beStrengthTop;
uniform float beStrengthBottom;
uniform float beSizeLeft;
uniform float beSizeRight;
uniform float beSizeTop;
uniform float beSizeBottom;
uniform float beTransitionLeft;
uniform float beTransitionRight;
uniform float beTransitionTop;
uniform float beTransitionBottom;
uniform vec2 beImageSize;
uniform float handleCount;

float clamp01(float v)
{
    if (v >= 1.0)
        return 1.0;
    return v >= 0.0 ? v : 0.0;
}

float clampK(float v) { return v >= 0.003921568 ? min(v, 0.99607843) : 0.003921568; }
float clampL(float v) { return v >= 2e-05 ? min(v, 1.0) : 2e-05; }
float clamp2(float v) { return v >= 0.0 ? min(v, 2.0) : 0.0; }
float clamp8(float v) { return v >= 0.125 ? min(v, 8.0) : 0.125; }

float shadowWeight(float v) { return fastExp2((v * v) * -17.31234); }
float highlightWeight(float v) { return fastExp2(((v - 1.0) * (v - 1.0)) * -17.31234); }
float midtoneWeight(float v, float k) { return fastExp2((((v - 0.5) * (v - 0.5)) * k) * 1.442695); }

float hueWeight(float h1, float h2)
{
    float hi = max(h1, h2);
    float lo = min(h1, h2);
    float d = min((360.0 - hi) + lo, hi - lo);
    return fastExp2((d * d) * -0.001167229);
}

vec3 yccToRgb(float y, float cb, float cr)
{
    float b = cb - 0.5;
    float r = cr - 0.5;
    return vec3(clamp01((y + b * -0.000927) + r * 1.402), clamp01((y + b * -0.344) + r * -0.714),
                clamp01((y + b * 1.772) + r * 0.00099));
}

float applyColorFilter(vec3 c, float w)
{
    float t = max(max(c.r, c.g), c.b);
    float u = min(min(c.r, c.g), c.b);
    float sat = t != 0.0 ? 1.0 - u / t : 0.0;
    float h = 0.0;
    if (t != u) {
        if (c.r >= c.g && c.r >= c.b)
            h = (c.g - c.b) * 60.0 / (t - u);
        if (c.g >= c.r && c.g >= c.b)
            h = (c.b - c.r) * 60.0 / (t - u) + 120.0;
        if (c.b >= c.r && c.b >= c.g)
            h = (c.r - c.g) * 60.0 / (t - u) + 240.0;
        if (h < 0.0)
            h += 360.0;
    }
    float s = hueWeight(h, 0.0) * sensR;
    s = s + hueWeight(h, 60.0) * sensYe;
    s = s + hueWeight(h, 120.0) * sensG;
    s = s + hueWeight(h, 180.0) * sensCy;
    s = s + hueWeight(h, 240.0) * sensB;
    s = s + hueWeight(h, 300.0) * sensMg;
    float hi = max(h, colorFilterHue);
    float lo = min(h, colorFilterHue);
    float d = min((360.0 - hi) + lo, hi - lo);
    float co = cos(d * 0.017453292);
    if (co > 0.0)
        co = co * 0.845;
    return (w + s * ((t * -1.8) * sat)) - ((t + t) * sat) * (co * colorFilterStrength);
}

float contrastCurve(float l)
{
    bool lower = !(l > 0.5);
    float h = lower ? l + l : 2.0 - (l + l);
    float h1 = max(h, 0.0001);
    float a = fastPow(h1, contrastGamma);
    float b = fastPow(h1, protectedGamma);
    float full = lower ? a * 0.5 : 1.0 - a * 0.5;
    float halfCurve = lower ? b * 0.5 : 1.0 - b * 0.5;
    float w = lower ? (abs(l - 0.666) * 1.5015014) * protectShadows : (abs(l - 0.333) * 1.4992504) * protectHighlights;
    return (1.0 - w) * full + w * halfCurve;
}

float burnedEdge(float t, float strength, float size, float transition)
{
    float c = size * 0.342;
    float e = transition * 0.04883;
    float f = (((e + 0.0464) * c) * 13.21004 + e) + 0.04883;
    float g = 0.0;
    if (t < c - f)
        g = 1.0;
    else if (t <= f + c)
        g = 1.0 - (t - (c - f)) / ((f + f) + 0.0001);
    float h;
    if (t > f + c)
        h = 0.0;
    else if (g >= 0.5)
        h = (1.0 - fastPow(1.0 - (g - 0.5) * 1.996008, 1.6)) + 1.0;
    else
        h = fastPow(g + g, 1.6);
    float v = h * 0.5;
    return (v + v) * strength;
}

float vignetteFalloff(float v)
{
    if (v < 0.684) {
        float a = v * 1.4619883;
        return (a * a) * 0.684;
    }
    float w = (v - 0.684) * 3.1645572;
    return 0.684 + (1.0 - (1.0 - w) * (1.0 - w)) * 0.31599998;
}

float relightChannel(float c, float l, float iy, float k)
{
    float cc = c > 0.001 ? c : 0.001;
    float x = fastLog(cc) * iy;
    return clamp01(fastPow(l, x) * 0.3 + k * c);
}

vec3 relightColor(vec3 c, float y, float l)
{
    if (y > 0.999)
        return (l / y) * c;
    if (y < 0.001)
        return vec3(l);
    float iy = 1.442695 / fastLog2(y);
    float k = (l * 0.7) / y;
    return vec3(relightChannel(c.r, l, iy, k), relightChannel(c.g, l, iy, k), relightChannel(c.b, l, iy, k));
}

// Three summed uniform 10-bit values per pixel, as the CPU's dither; the GPU draws them from a
// float hash, so the noise pattern (not its range) differs.
float ditherSum(vec2 p)
{
    float a = fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
    float b = fract(sin(dot(p, vec2(39.3468, 11.135))) * 24634.6345);
    float c = fract(sin(dot(p, vec2(73.156, 52.235))) * 32768.5453);
    return floor(a * 1024.0) + floor(b * 1024.0) + floor(c * 1024.0);
}

vec4 cpTexel(float column, float row)
{
    return texture2D(S10, vec2(column + 0.5, row + 0.5) * source_scale[10] + source_trans[10]);
}

float curveEntry(float i)
{
    return texture2D(S9, vec2(i + 0.5, 0.5) * source_scale[9] + source_trans[9]).r;
}

float plane(sampler2D s, int k, vec2 p)
{
    return texture2D(s, p * source_scale[k] + source_trans[k]).r;
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    float x = floor(p.x);
    float y = floor(p.y);
    float W_ = beImageSize.x;
    float H_ = beImageSize.y;

    // 1-4: inputs and their differences to the luma.
    vec3 rgb = texture2D(S0, p * source_scale[0] + source_trans[0]).rgb;
    float Y = (0.299 * rgb.r + 0.587 * rgb.g) + 0.114 * rgb.b;
    vec3 ycc = texture2D(S1, p * source_scale[1] + source_trans[1]).rgb;
    vec3 a = yccToRgb(Y, ycc.g, ycc.b);
    float Emax = max(max(a.r, a.g), a.b) - Y;
    float Emin = min(min(a.r, a.g), a.b) - Y;
    float d1 = plane(S2, 2, p) - Y;
    float d2 = plane(S3, 3, p) - Y;
    float dHi = plane(S4, 4, p) - Y;
    float dLo = plane(S5, 5, p) - Y;
    float dSt = plane(S6, 6, p) - Y;
    float dFine = plane(S7, 7, p) - Y;
    float S = plane(S8, 8, p);
    // 5: overlay of Y with S, minus Y.
    float soft = Y > 0.5 ? (((1.0 - Y) * 2.0) * S + (Y - (1.0 - Y))) - Y : (Y + Y) * S - Y;

    // 6: control points, weighted by colour distance and inverse-cube position distance.
    vec4 Q = vec4(0.0, 0.0, 5e-07, 0.0);
    vec4 R = vec4(0.0);
    bool controlPoints = false;
    if (handleCount > 0.5) {
        float k0 = (ycc.r * 1.4691 + ycc.g * 0.63115) + ycc.b * 0.3348;
        float k1 = ycc.g * -0.6856 - ycc.b * 4.2318;
        float k2 = ycc.g * -2.1159 - ycc.b * 0.7152;
        float sw = 1e-06;
        for (int i = 0; i < 99; ++i) {
            float row = float(i);
            if (row >= handleCount)
                break;
            vec4 flags = cpTexel(2.0, row);
            if (!(flags.r != 0.0))
                continue;
            controlPoints = true;
            vec4 pos = cpTexel(3.0, row);
            vec4 key = cpTexel(4.0, row);
            vec2 dp = pos.xy - vec2(x, y);
            float d = (((abs(k0 - key.r) * 120.0 + abs(k1 - key.g) * 160.0) + abs(k2 - key.b) * 160.0) +
                       sqrt(dp.x * dp.x + dp.y * dp.y) * pos.z) + pos.w;
            float w = 1.0 / ((d * d) * d);
            Q = Q + w * cpTexel(0.0, row);
            R = R + w * cpTexel(1.0, row);
            sw = sw + w;
        }
        if (controlPoints) {
            Q = Q * (1.0 / sw);
            R = R * (1.0 / sw);
        } else {
            Q = vec4(0.0, 0.0, 5e-07, 0.0);
        }
    }

    // 7: additive terms.
    float aB = adaptiveBrightness;
    float eMax = Emax * (clamp01(aB) * 0.666);
    float eMin = Emin * (clamp01(-aB) * 0.666);
    float t1 = d1 * (abs(aB) * 0.2);
    float aJ = clamp2(R.x + adaptiveWP);
    float aI = clamp2(R.y + adaptiveBP);
    float I = min(aI, aJ);
    float t2 = d2 * I;
    float tHi = dHi * clamp2((aJ - I) + clamp01(aB) * 0.25);
    float tLo = dLo * clamp2((aI - I) + clamp01(-aB) * 0.25);
    float sA = Q.w + globalStructure;
    float tSt = sA * dSt;
    float tFine = dFine * (((R.z + fineStructure) + abs(aB) * 0.2) + softContrast * 0.25);
    float tSoft = soft * softContrast;

    // 8: control-point contrast around the pivot.
    float tCP = 0.0;
    if (controlPoints) {
        float P = Q.z;
        float e = fastExp2(Q.y * 2.0);
        if (Y >= P)
            tCP = ((1.0 - fastPow(max(1.0 - (Y - P) / (1.0 - P), 2e-05), e)) * (1.0 - P) + P) - Y;
        else
            tCP = fastPow(max(Y / P, 2e-05), e) * P - Y;
    }

    // 9-11: brightness exponent, vignette, burned edges.
    float Wd = (-globalBrightness - aB * 0.2) - Q.x;
    if (vigStrength != 0.0) {
        float is = 1.0 / vigShape;
        float k = 1.0 / pow(2.0, is);
        float pn = fastPow(fastPow(abs(x - vigVignetteCenter.x) * (1.0 / vigDiameters.x), vigShape) +
                               fastPow(abs(y - vigVignetteCenter.y) * (1.0 / vigDiameters.y), vigShape),
                           is) * k;
        pn = pn / vigNorm;
        float a8 = 1.0 - vigSize;
        // A size of 0 leaves no room beyond a8 = 1: no vignette.
        float hv = (pn > a8 && 1.0 - a8 > 0.0) ? (pn - a8) / (1.0 - a8) : 0.0;
        Wd = Wd - ((ditherSum(vec2(x, y)) * 4.344412e-06 + vignetteFalloff(hv)) - 0.0066665) * vigStrength;
    }
    if (beStrengthLeft != 0.0 || beStrengthRight != 0.0 || beStrengthTop != 0.0 || beStrengthBottom != 0.0) {
        float iH = 1.0 / H_;
        float iW = 1.0 / W_;
        Wd = Wd + burnedEdge(y * iH, beStrengthTop, beSizeTop, beTransitionTop);
        Wd = Wd + burnedEdge((H_ - y) * iH, beStrengthBottom, beSizeBottom, beTransitionBottom);
        Wd = Wd + burnedEdge(x * iW, beStrengthLeft, beSizeLeft, beTransitionLeft);
        Wd = Wd + burnedEdge((W_ - x) * iW, beStrengthRight, beSizeRight, beTransitionRight);
    }

    // 12-13: the additive changes as exponent ratios.
    float K = Wd > 0.0 ? (1.0 - Wd * 0.1) * Y : Y;
    float iL = 1.0 / fastLog(clampK(K));
    float rSoft = clamp8(fastLog(clampK(K + tSoft)) * iL);
    float prod = clamp8(fastLog(clampK(K + eMin)) * iL) * clamp8(fastLog(clampK(K + eMax)) * iL) *
                 clamp8(fastLog(clampK(K + t1)) * iL) * clamp8(fastLog(clampK(K + t2)) * iL) *
                 clamp8(fastLog(clampK(K + tHi)) * iL) * clamp8(fastLog(clampK(K + tLo)) * iL) *
                 clamp8(fastLog(clampK(K + tFine)) * iL) * clamp8(fastLog(clampK(K + tCP)) * iL) * (rSoft * rSoft);
    float W = Wd + fastLog(prod) * (1.0 / fastLog(4.0));
    float sExp = fastLog(clamp8(fastLog(clampK(K + tSt)) * iL)) * 0.7213475;

    // 14: colour filter on the noise-reduced colour.
    if (colorFilterStrength != 0.0 || sensR != 0.0 || sensYe != 0.0 || sensG != 0.0 || sensCy != 0.0 ||
        sensB != 0.0 || sensMg != 0.0)
        W = applyColorFilter(yccToRgb(ycc.r, ycc.g, ycc.b), W);

    // 15: main power.
    float pr = W > 0.0 ? (1.0 - K) * protectShadows : protectHighlights * K;
    W = W * (1.0 - pr);
    float z = W + W;
    float e = z < -127.0 ? 0.0625 : fastExp2(z);
    if (!(e >= 0.0625))
        e = 0.0625;
    if (e > 16.0)
        e = 16.0;
    float L = fastPow(e > 8.0 ? max(K, 0.01) : max(K, 2e-05), e);

    // 16: structure with shadow and highlight protection.
    float as = clamp01(abs(sA));
    L = L + ((as * 0.2) * clamp01(0.33 - L)) * protectShadows;
    L = L + ((as * -0.2) * clamp01(L - 0.67)) * protectHighlights;
    sExp = sExp + (sExp * protectShadows) * clamp01(0.33 - L);
    sExp = (sExp * protectHighlights) * clamp01(L - 0.67) + sExp;
    z = sExp + sExp;
    L = fastPow(clampL(L), z < -127.0 ? 0.0 : fastExp2(z));

    // 17: contrast.
    if (globalContrast != 0.0)
        L = contrastCurve(L);

    // 18: film curve, linear between the lookup's entries (its "enable" makes it the identity).
    if (!(L > 0.0)) {
        L = curveEntry(0.0);
    } else if (L >= 1.0) {
        L = curveEntry(255.0);
    } else {
        float u = L * 255.0;
        float lo = floor(u);
        float hi = ceil(u);
        L = lo == hi ? curveEntry(lo) : (hi - u) * curveEntry(lo) + (u - lo) * curveEntry(hi);
    }

    // 19: tonal brightness.
    if (loBrightness != 0.0 || medBrightness != 0.0 || hiBrightness != 0.0) {
        float b = ((-(shadowWeight(L) * loBrightness)) - midtoneWeight(L, -2.5) * medBrightness) -
                  highlightWeight(L) * hiBrightness;
        float pb = b > 0.0 ? (1.0 - L) * protectShadows : protectHighlights * L;
        b = b * (1.0 - pb);
        float zb = b + b;
        L = fastPow(clampL(L), zb < -127.0 ? 0.0 : fastExp2(zb));
    }

    // 20: tonal structure.
    if (hiStructure != 0.0 || medStructure != 0.0 || loStructure != 0.0) {
        float lnL = fastLog(clampK(L));
        float at = (midtoneWeight(L, -15.0) * medStructure + shadowWeight(L) * loStructure) +
                   highlightWeight(L) * hiStructure;
        float sE = fastLog(clamp8(fastLog(clampK(at * dSt + L)) / lnL)) * 0.7213475;
        float aa = clamp01(abs(at));
        L = L + ((aa * 0.2) * clamp01(0.33 - L)) * protectShadows;
        L = L + ((aa * -0.2) * clamp01(L - 0.67)) * protectHighlights;
        sE = sE + (sE * protectShadows) * clamp01(0.33 - L);
        sE = (sE * protectHighlights) * clamp01(L - 0.67) + sE;
        float z2 = sE + sE;
        L = fastPow(clampL(L), z2 < -127.0 ? 0.0 : fastExp2(z2));
    }

    // 21: selective colorization.
    float sc2 = clamp01(R.w * 1.25 - 0.125);
    vec3 result = vec3(L);
    if (sc2 != 0.0)
        result = (1.0 - sc2) * L + sc2 * relightColor(rgb, Y, L);
    gl_FragColor = vec4(result, 1.0);
}
