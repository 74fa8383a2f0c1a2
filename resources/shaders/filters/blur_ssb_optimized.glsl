// One pass of the sparse edge-preserving smoothing: the mean of 17 samples at fixed offsets, each
// pulled towards the centre in proportion to its YCbCr distance from it (replaced by the centre from a
// distance of 0.12 on). STEP 1 reads the RGB source and converts it; STEPs 2 and 3 read the YCbCr
// result of the previous pass. Samples are clamped to the source region, as the CPU twin clamps them
// to the image.
#ifndef STEP
#define STEP 1
#endif

uniform sampler2D S0;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform float x_min;
uniform float x_max;
uniform float y_min;
uniform float y_max;

vec3 sampleAt(vec2 pixel)
{
    vec2 q = clamp(pixel, vec2(x_min, y_min), vec2(x_max - 1.0, y_max - 1.0)) + vec2(0.5);
    vec3 c = texture2D(S0, q * source_scale[0] + source_trans[0]).rgb;
#if STEP == 1
    vec3 ycc = vec3(dot(c, vec3(0.299, 0.587, 0.114)), dot(c, vec3(-0.169, -0.331, 0.5)) + 0.5,
                    dot(c, vec3(0.5, -0.419, -0.081)) + 0.5);
    c = clamp(ycc, 0.0, 1.0);
#endif
    return c;
}

vec3 tap(vec2 pixel, vec3 c)
{
    vec3 s = sampleAt(pixel);
    vec3 d = s - c;
    float m = min((abs(d.x) + abs(d.y) + abs(d.z)) * 8.33333, 1.0);
    return s - m * d;
}

void main()
{
    vec2 pixel = floor(gl_TexCoord[0].xy);
    vec3 c = sampleAt(pixel);
    vec3 acc = c;
#if STEP == 1
    acc += tap(pixel + vec2(-7.0, 4.0), c);
    acc += tap(pixel + vec2(27.0, -7.0), c);
    acc += tap(pixel + vec2(-21.0, -4.0), c);
    acc += tap(pixel + vec2(5.0, -28.0), c);
    acc += tap(pixel + vec2(-14.0, 1.0), c);
    acc += tap(pixel + vec2(10.0, 26.0), c);
    acc += tap(pixel + vec2(16.0, 10.0), c);
    acc += tap(pixel + vec2(15.0, 13.0), c);
    acc += tap(pixel + vec2(11.0, -7.0), c);
    acc += tap(pixel + vec2(7.0, 25.0), c);
    acc += tap(pixel + vec2(6.0, 28.0), c);
    acc += tap(pixel + vec2(-20.0, 27.0), c);
    acc += tap(pixel + vec2(-28.0, 24.0), c);
    acc += tap(pixel + vec2(-15.0, -23.0), c);
    acc += tap(pixel + vec2(-6.0, 27.0), c);
    acc += tap(pixel + vec2(2.0, 26.0), c);
#elif STEP == 2
    acc += tap(pixel + vec2(-10.0, 28.0), c);
    acc += tap(pixel + vec2(-3.0, -16.0), c);
    acc += tap(pixel + vec2(-18.0, 2.0), c);
    acc += tap(pixel + vec2(28.0, -8.0), c);
    acc += tap(pixel + vec2(5.0, -7.0), c);
    acc += tap(pixel + vec2(-13.0, -19.0), c);
    acc += tap(pixel + vec2(-7.0, -6.0), c);
    acc += tap(pixel + vec2(-11.0, -4.0), c);
    acc += tap(pixel + vec2(-24.0, -21.0), c);
    acc += tap(pixel + vec2(0.0, -16.0), c);
    acc += tap(pixel + vec2(-16.0, -5.0), c);
    acc += tap(pixel + vec2(7.0, 16.0), c);
    acc += tap(pixel + vec2(18.0, 24.0), c);
    acc += tap(pixel + vec2(-5.0, -26.0), c);
    acc += tap(pixel + vec2(-24.0, -9.0), c);
    acc += tap(pixel + vec2(22.0, -21.0), c);
#elif STEP == 3
    acc += tap(pixel + vec2(-13.0, -11.0), c);
    acc += tap(pixel + vec2(-26.0, 25.0), c);
    acc += tap(pixel + vec2(-23.0, 8.0), c);
    acc += tap(pixel + vec2(-7.0, 12.0), c);
    acc += tap(pixel + vec2(16.0, -15.0), c);
    acc += tap(pixel + vec2(20.0, -6.0), c);
    acc += tap(pixel + vec2(20.0, 28.0), c);
    acc += tap(pixel + vec2(20.0, -22.0), c);
    acc += tap(pixel + vec2(-2.0, 15.0), c);
    acc += tap(pixel + vec2(-7.0, -6.0), c);
    acc += tap(pixel + vec2(25.0, 11.0), c);
    acc += tap(pixel + vec2(-17.0, 13.0), c);
    acc += tap(pixel + vec2(0.0, 23.0), c);
    acc += tap(pixel + vec2(-3.0, 21.0), c);
    acc += tap(pixel + vec2(15.0, 5.0), c);
    acc += tap(pixel + vec2(-22.0, -18.0), c);
#endif
    gl_FragColor = vec4(acc * (1.0 / 17.0), 1.0);
}
