// Second stage of the grain: the grain value in the alpha channel is softened with a 13-tap
// Gaussian (the image's edge pixels repeated), blended into the luminance with fades in deep shadows
// and bright highlights, and the colour is rebuilt around the new luminance. S0 is the
// pre-calculated image; its source area carries two pixels of margin.
uniform sampler2D S0;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec3 blurWeights;
uniform float grainStrength;
uniform vec2 imageSize;

vec4 pixelAt(vec2 p)
{
    return texture2D(S0, p * source_scale[0] + source_trans[0]);
}

float grainAt(vec2 p, float dx, float dy)
{
    vec2 q = clamp(p + vec2(dx, dy), vec2(0.5), imageSize - vec2(0.5));
    return pixelAt(q).a;
}

// How much room for chroma a luminance leaves; never below 0.03 on [0, 1].
float chromaRoom(float v)
{
    float d = v - 0.5;
    return 0.28 - d * d;
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec4 c = pixelAt(p);
    float M = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    float L = M;
    if (grainStrength > 0.0) {
        float t = c.a
            + blurWeights.x * (grainAt(p, -1.0, 0.0) + grainAt(p, 1.0, 0.0) + grainAt(p, 0.0, -1.0) + grainAt(p, 0.0, 1.0))
            + blurWeights.y * (grainAt(p, -1.0, -1.0) + grainAt(p, 1.0, -1.0) + grainAt(p, -1.0, 1.0) + grainAt(p, 1.0, 1.0))
            + blurWeights.z * (grainAt(p, -2.0, 0.0) + grainAt(p, 2.0, 0.0) + grainAt(p, 0.0, -2.0) + grainAt(p, 0.0, 2.0));
        t /= 1.0 + 4.0 * (blurWeights.x + blurWeights.y + blurWeights.z);
        float hi = 1.0;
        if (M > 0.8)
            hi = (((1811.9565 * M - 6371.624) * M + 8360.749) * M - 4855.217) * M + 1054.3854;
        float lo = 1.0;
        if (M < 0.2)
            lo = (((1811.9565 * M - 876.2021) * M + 117.61617) * M + 0.7646996) * M + 0.25;
        float n = lo * hi * grainStrength;
        L = (1.0 - n) * M + n * t;
    }
    float f = chromaRoom(L) / chromaRoom(M);
    gl_FragColor = vec4(clamp(vec3(L) + (c.rgb - vec3(M)) * f, 0.0, 1.0), 1.0);
}
