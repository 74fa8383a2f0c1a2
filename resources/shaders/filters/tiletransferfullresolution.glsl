// Per-tile transfer curves of the original photograph applied to an image of any scale: the
// selected channel goes through the curves of the 3 x 3 tiles around the pixel's original position,
// blended with a cubic kernel of the distance to the tile centres, and optionally through the
// structure curve. S0 is the image, S1 the transfer-function image (curve in the red channel).
#ifndef APPLY_STRUCTURE
#define APPLY_STRUCTURE 0
#endif
#ifndef TILE_TRANSFER_OUTPUT
#define TILE_TRANSFER_OUTPUT 0
#endif

uniform sampler2D S0;
uniform sampler2D S1;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec2 tileSize;
uniform float histogramWidth;
uniform vec2 imageSize;
uniform vec2 originalImageSize;
uniform float structureStrength;
uniform float structureSpread;
uniform vec2 fullTileSize;
uniform vec2 fullTileNum;
uniform float selectedChannel;

float channelValue(vec3 c)
{
    if (selectedChannel < 1.5)
        return clamp(dot(c, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
    if (selectedChannel < 2.5)
        return clamp(dot(c, vec3(-0.169, -0.331, 0.5)) + 0.5, 0.0, 1.0);
    if (selectedChannel < 3.5)
        return clamp(dot(c, vec3(0.5, -0.419, -0.081)) + 0.5, 0.0, 1.0);
    float g = 0.333 * (c.r + c.g + c.b);
    return 0.5 * (abs(c.r - g) + abs(c.g - g) + abs(c.b - g));
}

float curveEntry(float tileX, float tileY, float entry)
{
    vec2 texel = vec2(tileX * floor(histogramWidth) + entry + 0.5, tileY + 0.5);
    return texture2D(S1, texel * source_scale[1] + source_trans[1]).r;
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec3 rgb = texture2D(S0, p * source_scale[0] + source_trans[0]).rgb;
    float j = channelValue(rgb);

    // Original position of the pixel and its continuous tile position.
    vec2 orig = floor(floor(p) * floor(originalImageSize) / imageSize);
    vec2 t = orig / fullTileSize;
    vec2 cell = floor(t);

    float hw = floor(histogramWidth);
    float v = (hw - 1.0) * j;
    float lo = clamp(floor(v), 0.0, hw - 1.0);
    float hi = clamp(ceil(v), 0.0, hw - 1.0);
    float wl = hi - v;

    float sw = 0.0;
    float sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        float row = cell.y + float(dy);
        if (row < 0.0 || row > fullTileNum.y)
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            float col = cell.x + float(dx);
            if (col < 0.0 || col > fullTileNum.x)
                continue;
            vec2 a = t - vec2(0.5) - vec2(col, row);
            float s = dot(a, a);
            if (s >= 2.25)
                continue;
            float w = ((0.65641505 - 0.10530279 * s) * s - 1.3882829) * s + 1.0;
            float value = curveEntry(col, row, hi) * (1.0 - wl) + curveEntry(col, row, lo) * wl;
            sw += w;
            sum += w * value;
        }
    }
    // Without tiles (no original size yet) the level passes unchanged.
    float tt = sw > 0.0 ? sum / sw : j;
    float result = tt;
#if APPLY_STRUCTURE
    if (sw > 0.0) {
        float p2 = (2.0 - exp(-82.0 * tt * tt) - exp(-82.0 * (tt - 1.0) * (tt - 1.0))) * 0.5 * structureStrength;
        if (j >= tt)
            result = (1.0 - tt) > 0.0 ? (1.0 - pow(max(1.0 - (j - tt) / (1.0 - tt), 0.0), p2)) * (1.0 - tt) + tt : tt;
        else
            result = pow(max(j / tt, 0.0), p2) * tt;
    }
#endif
#if TILE_TRANSFER_OUTPUT
    // The CPU twin stores one channel in 16 bits: overshoots of the curve blend end at 0 and 1.
    float stored = clamp(result, 0.0, 1.0);
    gl_FragColor = vec4(stored, stored, stored, 1.0);
#else
    vec3 colour;
    if (j > 0.999) {
        colour = rgb * result / j;
    } else if (j >= 0.001) {
        vec3 e = log(max(rgb, vec3(1e-30))) / log(j);
        colour = clamp(0.7 * rgb * result / j + 0.3 * pow(vec3(max(result, 0.0)), e), 0.0, 1.0);
    } else {
        colour = vec3(result);
    }
    gl_FragColor = vec4(colour, 1.0);
#endif
}
