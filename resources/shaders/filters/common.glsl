// Helpers shared by every filter program.
#if FRAGMENT_PROGRAM
// The texel at a pixel position of a texture of the given allocated size.
vec4 texelAt(sampler2D image, vec2 pixel, vec2 texSize)
{
    return texture2D(image, pixel / texSize);
}

// The processor kernel's fast logarithm, exponential and power, step by step, so that programs
// agree with their CPU twins where steep curves magnify rounding differences.
// log2 through the same mantissa polynomial: x = m * 2^(e + 1), m in [1, 2).
float fastLog2(float x)
{
    float ex = floor(log2(x));
    float m = x * exp2(-ex);
    if (m >= 2.0) {
        m = m * 0.5;
        ex = ex + 1.0;
    } else if (m < 1.0) {
        m = m * 2.0;
        ex = ex - 1.0;
    }
    float p = (((0.66381276 - m * 0.08329503) * m - 2.1817007) * m + 4.147838) * m - 1.5466553;
    return p + (ex - 1.0);
}

float fastLog(float x)
{
    return fastLog2(x) * 0.6931472;
}

// 2^z in the 4096 mantissa buckets of the processor's table, each holding the value at its middle.
float fastExp2(float z)
{
    if (!(z >= -127.0))
        return 0.0;
    float d = floor(z * 8388608.0 + 1065353216.0);
    float e = floor(d / 8388608.0);
    float bucket = floor((d - e * 8388608.0) / 2048.0);
    return exp2(e - 127.0) * exp2((bucket + 0.5) / 4096.0);
}

float fastPow(float a, float b)
{
    if (a == 0.0)
        return b == 0.0 ? 1.0 : 0.0;
    return fastExp2(fastLog2(a) * b);
}
#endif
