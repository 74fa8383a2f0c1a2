// Per-tile transfer curves applied at the size of the image they were built from: the dithered
// luminance goes through the curves of the tiles around the pixel, blended by their distance, with an
// optional pull towards the input and structure curve. S0 is the image, S1 the transfer-function image.
#ifndef TILE_TRANSFER_MODE
#define TILE_TRANSFER_MODE 0
#endif
#ifndef APPLY_STRUCTURE
#define APPLY_STRUCTURE 0
#endif
#ifndef TILE_TRANSFER_OUTPUT
#define TILE_TRANSFER_OUTPUT 0
#endif
#ifndef ADD_NOISE
#define ADD_NOISE 0
#endif

uniform sampler2D S0;
uniform sampler2D S1;
uniform vec2 source_scale[SOURCECOUNT];
uniform vec2 source_trans[SOURCECOUNT];
uniform vec2 tileSize;
uniform float histogramWidth;
uniform float structureStrength;
uniform float structureSpread;
uniform vec2 histogramImageSize;

float wave(float t)
{
    return sin(7.0 * t + 1.4) + sin(13.0 * t + 2.6) + sin(19.0 * t + 1.2);
}

float entry(vec2 tile, float i)
{
    vec2 texel = vec2(tile.x * floor(histogramWidth) + i + 0.5, tile.y + 0.5);
    return texture2D(S1, texel * source_scale[1] + source_trans[1]).r;
}

// Value (x) and slope (y) of a tile's curve at level l.
vec2 evaluateCurve(vec2 tile, float l)
{
    float hw = floor(histogramWidth);
    float v = (hw - 1.0) * l;
    float i = clamp(floor(floor(v * 65536.0 + 0.5) / 65536.0), 0.0, hw - 1.0);
    float f = v - i;
#if TILE_TRANSFER_MODE
    float floorG = exp(-2.56);
    vec4 e = vec4(entry(tile, max(i - 1.0, 0.0)), entry(tile, i), entry(tile, min(i + 1.0, hw - 1.0)),
                  entry(tile, min(i + 2.0, hw - 1.0)));
    vec4 t = vec4(f + 1.0, f, f - 1.0, f - 2.0);
    vec4 g = exp(-0.64 * t * t) - vec4(floorG);
    float sg = g.x + g.y + g.z + g.w;
    return vec2(dot(g, e) / sg, -1.28 * dot(t * e, g * g) / sg);
#else
    float a = entry(tile, i);
    float b = entry(tile, min(i + 1.0, hw - 1.0));
    return vec2(a + (b - a) * f, b - a);
#endif
}

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    vec2 pixel = floor(p);
    vec3 rgb = texture2D(S0, p * source_scale[0] + source_trans[0]).rgb;
#if ADD_NOISE
    float n = 0.4 * wave(wave(pixel.y + 0.1) + wave(pixel.x + 0.1));
    rgb = clamp(rgb + vec3(n * 1.5 / 256.0), 0.0, 1.0);
#endif
    float l = dot(rgb, vec3(0.299, 0.587, 0.114));
    vec2 t = pixel / tileSize;
    vec2 cell = floor(t);
    vec2 f = t - cell;
    vec2 lastTile = max(vec2(floor(histogramImageSize.x / floor(histogramWidth)) - 1.0, histogramImageSize.y - 1.0), 0.0);
    float edge = exp(-4.5);
    float sw = 0.0;
    float sum = 0.0;
    for (int dl = -1; dl <= 1; ++dl) {
        for (int dm = -1; dm <= 1; ++dm) {
            vec2 a = f - vec2(float(dm), float(dl)) - vec2(0.5);
            float d2 = dot(a, a);
            if (-2.0 * d2 <= -4.5)
                continue;
            float w = exp(-2.0 * d2) - edge;
            vec2 cs = evaluateCurve(clamp(cell + vec2(float(dm), float(dl)), vec2(0.0), lastTile), l);
            float c = cs.x;
#if TILE_TRANSFER_MODE
            c = c + (l - c) * clamp(8.0 * cs.y, 0.0, 1.0) * 0.8;
#endif
            sw += w;
            sum += w * c;
        }
    }
    float result = sw > 0.0 ? sum / sw : l;
#if APPLY_STRUCTURE
    float q = (result - 0.5) * structureSpread + 0.5;
    float pw = (2.0 - exp(-82.0 * q * q) - exp(-82.0 * (q - 1.0) * (q - 1.0))) * 0.5 * structureStrength;
    if (l >= q)
        result = (1.0 - q) > 0.0 ? (1.0 - pow(max(1.0 - (l - q) / (1.0 - q), 0.0), pw)) * (1.0 - q) + q : q;
    else
        result = pow(max(l / q, 0.0), pw) * q;
#endif
#if TILE_TRANSFER_OUTPUT
    float o = clamp(result, 0.0, 1.0);
    gl_FragColor = vec4(o, o, o, 1.0);
#else
    vec3 colour;
    if (l > 0.999) {
        colour = rgb * result / l;
    } else if (l >= 0.001) {
        vec3 e = log(max(rgb, vec3(1e-30))) / log(l);
        colour = 0.7 * rgb * result / l + 0.3 * pow(vec3(max(result, 0.0)), e);
    } else {
        colour = vec3(result);
    }
    gl_FragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
#endif
}
