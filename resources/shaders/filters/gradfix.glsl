// Gradient fix: one sweep of the semi-implicit diffusion along rows (HORIZONTAL) or columns
// (VERTICAL), its tridiagonal line systems solved by parallel cyclic reduction.
// S0 input image, S1 processed image, S2 the state: the processed image before the first sweep,
// afterwards the previous pass's target.
// The systems are solved for the change d = x - u of the state, not for x: with a strong coupling the
// normalised coefficients lose the small excess of the diagonal over the neighbours in half floats,
// and an error relative to x would drift the whole line; relative to d it stays small.
// SETUPPHASE builds every pixel's equation a d[i-1] + d[i] + c d[i+1] = r (divided by its diagonal)
// into (a, c, r, u), u the state before the sweep. STEPPHASE eliminates the neighbours "span" pixels
// away and carries u. FINALPHASE reads u + r, clamps it and writes it as the next state (x, x, x, 1),
// or, when "finalOutput" is 1, the result: the luminance, or the processed colour re-lit to it.
#ifndef GradfixModifierMode
#define GradfixModifierMode 0
#endif
#ifndef GradfixChannelMode
#define GradfixChannelMode 1
#endif

uniform sampler2D S0;
uniform sampler2D S1;
uniform sampler2D S2;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float x_min;
uniform float x_max;
uniform float y_min;
uniform float y_max;
uniform float span;
uniform float finalOutput;
uniform float strength;
uniform float deltaT;
uniform float sharpenStrength;
uniform float sharpenSigma;
uniform float equalizeKappa;
uniform float equalizeGamma;
#if GradfixModifierMode == 3
uniform float modifier_A;
uniform float modifier_B;
uniform float modifier_C;
uniform float modifier_D;
#endif

const vec3 luma = vec3(0.299, 0.587, 0.114);

vec4 at(sampler2D s, int k, vec2 pixel)
{
    return texture2D(s, (pixel + vec2(0.5)) * source_scale[k] + source_trans[k]);
}

#if HORIZONTAL
const vec2 along = vec2(1.0, 0.0);
float lineFirst() { return x_min; }
float lineLast() { return x_max - 1.0; }
float position(vec2 p) { return p.x; }
#else
const vec2 along = vec2(0.0, 1.0);
float lineFirst() { return y_min; }
float lineLast() { return y_max - 1.0; }
float position(vec2 p) { return p.y; }
#endif

#if SETUPPHASE
float inputLuminance(vec2 p) { return dot(at(S0, 0, p).rgb, luma); }

// The state of a pixel: the red channel of a one-channel processed image, or the luminance of a
// colour one; the sweeps store it in all three colour channels, which reads back the same.
float state(vec2 p)
{
#if GradfixChannelMode == 1
    return at(S2, 2, p).r;
#else
    return dot(at(S2, 2, p).rgb, luma);
#endif
}

float targetGradient(float a, float b)
{
#if GradfixModifierMode == 0
    if (abs(b) >= abs(a) && a * b >= 0.0)
        return b;
    return b + 1.5 * (a - b);
#elif GradfixModifierMode == 1
    return (1.0 + sharpenStrength) * a;
#elif GradfixModifierMode == 2
    float q = (abs(a) + 0.0025) / equalizeKappa;
    if (q >= 1.0)
        return a;
    return pow(q, equalizeGamma) * (equalizeKappa / (abs(a) + 0.0025)) * a;
#elif GradfixModifierMode == 3
    float m = abs(a);
    float hi = min(m * modifier_C, modifier_D);
    float lo = min(min(m * modifier_A, modifier_B), hi);
    float mb = abs(b);
    return (a >= 0.0 ? 1.0 : -1.0) * (mb < lo ? lo : min(mb, hi));
#else
    return 0.0;
#endif
}
#endif

#if STEPPHASE
// An equation outside the line is d = 0, which eliminates nothing.
vec4 equation(vec2 p)
{
    float i = position(p);
    if (i < lineFirst() || i > lineLast())
        return vec4(0.0);
    return at(S2, 2, p);
}
#endif

void main()
{
    vec2 p = floor(gl_TexCoord[0].xy);
#if SETUPPHASE
    float i = position(p);
    float first = lineFirst(), last = lineLast();
    float u = state(p);
    float o = deltaT;
    // No coupling, or a line of one pixel: the pixel keeps its value.
    if (!(o > 0.0) || last <= first) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, u);
        return;
    }
    float l = inputLuminance(p);
    // Each pair's flux is the mismatch of its target gradient and its current one, which is what
    // the system u + o (G[i-1] - G[i]) turns into once the current state is taken out.
    float hBefore = 0.0, hAfter = 0.0;
    if (i > first) {
        float b = u - state(p - along);
        hBefore = targetGradient(l - inputLuminance(p - along), b) - b;
    }
    if (i < last) {
        float b = state(p + along) - u;
        hAfter = targetGradient(inputLuminance(p + along) - l, b) - b;
    }
    float d = (i > first && i < last) ? 1.0 + 2.0 * o : 1.0 + o;
    float a = i > first ? -o : 0.0;
    float c = i < last ? -o : 0.0;
    gl_FragColor = vec4(a / d, c / d, o * (hBefore - hAfter) / d, u);
#elif STEPPHASE
    vec4 e = equation(p);
    vec4 lo = equation(p - span * along);
    vec4 hi = equation(p + span * along);
    // Substitute the neighbours' equations for d[i - span] and d[i + span].
    float b = 1.0 - e.x * lo.y - e.y * hi.x;
    float a = -e.x * lo.x;
    float c = -e.y * hi.y;
    float r = e.z - e.x * lo.z - e.y * hi.z;
    gl_FragColor = vec4(a / b, c / b, r / b, e.w);
#else
    vec4 e = at(S2, 2, p);
    float x = e.w + e.z;
    // NaN ends as 0, as on the CPU.
    float u = x >= 0.0 ? min(x, 1.0) : 0.0;
    if (finalOutput < 0.5) {
        gl_FragColor = vec4(u, u, u, 1.0);
        return;
    }
#if GradfixChannelMode == 1
    gl_FragColor = vec4(u, u, u, 1.0);
#else
    vec3 rgb = at(S1, 1, p).rgb;
    float S = dot(rgb, luma);
    float U = min((0.29 - (u - 0.5) * (u - 0.5)) / (0.29 - (S - 0.5) * (S - 0.5)), 5.0);
    vec3 relit = clamp(vec3(u) + (rgb - vec3(S)) * U, 0.0, 1.0);
    gl_FragColor = vec4((1.0 - strength) * rgb + strength * relit, 1.0);
#endif
#endif
}
