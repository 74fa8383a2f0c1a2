// Draws the paper textures the image borders are made of, deterministically (the same files on
// every run), and writes them as JPEG files tex1.jpg .. tex5.jpg into the folder given.
//
// What the border filter reads from them (grey 127 counts as zero everywhere):
//   tex1, tex5  grunge, one texel per image pixel, repeated and turned: each channel another kind
//               (fibres, mottling, dust and scratches; tex5 rougher: stains, torn grain, spatter);
//   tex2        one large, soft variation stretched over the whole picture (red channel);
//   tex3        stripes along the edges: u runs once along an edge, v repeats across it;
//   tex4        the four corners around its centre: red scales the edge stripes (1 = full),
//               green rounds and roughens the corner.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr float kNeutral = 127.0f;

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// 0..1
float unit(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    return static_cast<float>(hash(x, y, seed) >> 8) / static_cast<float>(1u << 24);
}

float fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Value noise that repeats every px by py lattice cells; (u, v) in cells. Result -1..1.
float valueNoise(float u, float v, int px, int py, std::uint32_t seed)
{
    const float fu = std::floor(u), fv = std::floor(v);
    const int i0 = ((static_cast<int>(fu) % px) + px) % px;
    const int j0 = ((static_cast<int>(fv) % py) + py) % py;
    const int i1 = (i0 + 1) % px, j1 = (j0 + 1) % py;
    const float tx = fade(u - fu), ty = fade(v - fv);
    const float a = unit(i0, j0, seed), b = unit(i1, j0, seed), c = unit(i0, j1, seed), d = unit(i1, j1, seed);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return (top + (bottom - top) * ty) * 2.0f - 1.0f;
}

// Fractal sum over a texture of w x h that repeats at its edges, with cellsX by cellsY lattice cells
// at the coarsest octave. Roughly -1..1.
float fbm(float x, float y, int w, int h, int cellsX, int cellsY, int octaves, float gain, std::uint32_t seed)
{
    float sum = 0.0f, amplitude = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        const int px = cellsX << o, py = cellsY << o;
        sum += amplitude * valueNoise(x / w * px, y / h * py, px, py, seed + o * 101u);
        norm += amplitude;
        amplitude *= gain;
    }
    return sum / norm;
}

// A plane of floats, wrapping at its edges.
struct Plane
{
    int w, h;
    std::vector<float> v;
    Plane(int w_, int h_, float fill = 0.0f) : w(w_), h(h_), v(static_cast<size_t>(w_) * h_, fill) {}
    float& at(int x, int y) { return v[static_cast<size_t>(((y % h) + h) % h) * w + ((x % w) + w) % w]; }
    // Adds a soft dot of the given radius.
    void splat(float cx, float cy, float radius, float amount)
    {
        const int r = static_cast<int>(std::ceil(radius * 2.0f));
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const float px = std::floor(cx) + dx, py = std::floor(cy) + dy;
                const float d2 = ((px - cx) * (px - cx) + (py - cy) * (py - cy)) / (radius * radius);
                if (d2 < 4.0f)
                    at(static_cast<int>(px), static_cast<int>(py)) += amount * std::exp(-d2);
            }
    }
    // A slightly bent stroke, as a paper fibre or a scratch leaves it.
    void stroke(float x, float y, float angle, float length, float bend, float radius, float amount)
    {
        const int steps = std::max(2, static_cast<int>(length / (radius * 0.7f)));
        for (int s = 0; s <= steps; ++s) {
            const float t = static_cast<float>(s) / steps;
            const float a = angle + bend * (t - 0.5f);
            const float fadeEnds = std::sin(t * 3.14159265f);
            splat(x, y, radius, amount * (0.3f + 0.7f * fadeEnds));
            x += std::cos(a) * length / steps;
            y += std::sin(a) * length / steps;
        }
    }
};

struct Rng
{
    std::uint32_t state;
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return hash(state, state >> 7, 0x51ed27u);
    }
    float uniform() { return static_cast<float>(next() >> 8) / static_cast<float>(1u << 24); }
    float range(float a, float b) { return a + (b - a) * uniform(); }
};

std::uint8_t toByte(float v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

bool writeJpeg(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "wbe");
    if (!f)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    // Full-resolution colour: each channel is a texture of its own.
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.in_color_space = JCS_RGB;
    jpeg_set_colorspace(&c, JCS_RGB);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(c.next_scanline) * w * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

std::vector<std::uint8_t> interleave(const Plane& r, const Plane& g, const Plane& b)
{
    std::vector<std::uint8_t> out(static_cast<size_t>(r.w) * r.h * 3);
    for (size_t i = 0; i < r.v.size(); ++i) {
        out[i * 3 + 0] = toByte(r.v[i]);
        out[i * 3 + 1] = toByte(g.v[i]);
        out[i * 3 + 2] = toByte(b.v[i]);
    }
    return out;
}

// Paper fibres over a fine grain: short light and dark strokes in every direction.
Plane fibres(int w, int h, std::uint32_t seed, int count, float strength)
{
    Plane p(w, h);
    Rng rng{seed};
    for (int i = 0; i < count; ++i)
        p.stroke(rng.range(0, w), rng.range(0, h), rng.range(0, 6.2831853f), rng.range(6, 40), rng.range(-1, 1),
                 rng.range(0.5f, 1.3f), (rng.uniform() < 0.55f ? 1.0f : -1.0f) * rng.range(4, 14) * strength);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = kNeutral + p.at(x, y) + (unit(x, y, seed + 7) - 0.5f) * 14.0f * strength +
                         fbm(x, y, w, h, 16, 16, 4, 0.5f, seed + 11) * 10.0f * strength;
    return p;
}

// Clouds of darker and lighter paper, as uneven development leaves them.
Plane mottling(int w, int h, std::uint32_t seed, int cells, float strength)
{
    Plane p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float n = fbm(x, y, w, h, cells, cells, 6, 0.55f, seed);
            p.at(x, y) = kNeutral + n * 70.0f * strength + (unit(x, y, seed + 3) - 0.5f) * 10.0f;
        }
    return p;
}

// Dust specks, hairs and scratches on a quiet ground.
Plane dust(int w, int h, std::uint32_t seed, int specks, int scratches, float strength)
{
    Plane p(w, h);
    Rng rng{seed};
    for (int i = 0; i < specks; ++i)
        p.splat(rng.range(0, w), rng.range(0, h), rng.range(0.6f, 3.5f),
                (rng.uniform() < 0.7f ? -1.0f : 1.0f) * rng.range(30, 110) * strength);
    for (int i = 0; i < scratches; ++i)
        p.stroke(rng.range(0, w), rng.range(0, h), rng.range(0, 6.2831853f), rng.range(40, 260), rng.range(-0.6f, 0.6f),
                 rng.range(0.5f, 1.0f), rng.range(-60, 60) * strength);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = kNeutral + p.at(x, y) + fbm(x, y, w, h, 8, 8, 5, 0.5f, seed + 5) * 18.0f * strength +
                         (unit(x, y, seed + 9) - 0.5f) * 8.0f;
    return p;
}

// Torn, granular paper: thresholded noise with hard-edged flecks.
Plane tornGrain(int w, int h, std::uint32_t seed)
{
    Plane p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float n = fbm(x, y, w, h, 32, 32, 5, 0.6f, seed);
            const float hard = std::tanh(n * 4.0f);
            p.at(x, y) = kNeutral + hard * 75.0f + (unit(x, y, seed + 1) - 0.5f) * 30.0f;
        }
    return p;
}

// Spatter: drops of developer and fixer, some with a dark rim.
Plane spatter(int w, int h, std::uint32_t seed)
{
    Plane p(w, h);
    Rng rng{seed};
    for (int i = 0; i < 900; ++i) {
        const float x = rng.range(0, w), y = rng.range(0, h);
        const float r = rng.range(0.8f, 7.0f) * (rng.uniform() < 0.1f ? 2.5f : 1.0f);
        const float sign = rng.uniform() < 0.6f ? -1.0f : 1.0f;
        p.splat(x, y, r, sign * rng.range(40, 100));
        if (r > 4.0f)
            p.splat(x + rng.range(-1, 1), y + rng.range(-1, 1), r * 1.3f, -sign * 25.0f);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = kNeutral + p.at(x, y) + fbm(x, y, w, h, 6, 6, 5, 0.55f, seed + 2) * 25.0f;
    return p;
}

// Stripes along an edge: x runs along the edge (once), y across it (repeating).
Plane edgeStripes(int w, int h, std::uint32_t seed, int along, int across, float roughness)
{
    Plane p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Elongated along the edge: few cells along x, many across y.
            const float streak = fbm(x, y, w, h, along, across, 5, 0.55f, seed);
            const float teeth = fbm(x, y, w, h, along * 16, across / 2 + 1, 3, 0.5f, seed + 17);
            p.at(x, y) = kNeutral + streak * 80.0f + teeth * 45.0f * roughness + (unit(x, y, seed + 4) - 0.5f) * 12.0f;
        }
    return p;
}

float smoothstep(float a, float b, float x)
{
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

int main(int argc, char** argv)
{
    static const char* const Usage =
        "usage: paper_textures OUTPUT_FOLDER\n"
        "       paper_textures -h | --help\n"
        "Draws the paper textures the image borders are made of and writes them as tex1.jpg .. tex5.jpg\n"
        "into OUTPUT_FOLDER (the same files on every run). Exit status: 0 written, 1 failure, 2 wrong\n"
        "command line.\n";
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        if (argc == 2)
            std::fprintf(stderr, "paper_textures: unknown option %s\n", argv[1]);
        else
            std::fprintf(stderr, "paper_textures: one OUTPUT_FOLDER is needed, %d given\n", argc - 1);
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    {
        const int n = 1024;
        ok &= writeJpeg(folder + "/tex1.jpg", n, n,
                        interleave(fibres(n, n, 101, 9000, 1.0f), mottling(n, n, 202, 6, 1.0f),
                                   dust(n, n, 303, 2500, 60, 1.0f)));
        ok &= writeJpeg(folder + "/tex5.jpg", n, n,
                        interleave(mottling(n, n, 505, 12, 1.4f), tornGrain(n, n, 606), spatter(n, n, 707)));
    }
    {
        const int n = 512;
        Plane r(n, n), g(n, n), b(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                r.at(x, y) = kNeutral + fbm(x, y, n, n, 3, 3, 5, 0.5f, 808) * 90.0f;
                g.at(x, y) = kNeutral + fbm(x, y, n, n, 5, 5, 5, 0.5f, 809) * 80.0f;
                b.at(x, y) = kNeutral + fbm(x, y, n, n, 2, 2, 4, 0.5f, 810) * 90.0f;
            }
        ok &= writeJpeg(folder + "/tex2.jpg", n, n, interleave(r, g, b));
    }
    {
        const int w = 2048, h = 256;
        ok &= writeJpeg(folder + "/tex3.jpg", w, h,
                        interleave(edgeStripes(w, h, 901, 4, 48, 0.4f), edgeStripes(w, h, 902, 2, 16, 0.8f),
                                   edgeStripes(w, h, 903, 8, 24, 1.5f)));
    }
    {
        const int n = 512;
        Plane r(n, n), g(n, n), b(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Distance from the centre, where the picture's corner point lies, in quadrants.
                const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
                const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
                const float ragged = fbm(x, y, n, n, 8, 8, 4, 0.55f, 1001) * 0.12f;
                // Neutral towards the quadrants' outer edges, so the corners meet the edges seamlessly.
                const float rim = 1.0f - smoothstep(0.15f, 0.8f, d + ragged);
                r.at(x, y) = 255.0f * (1.0f - 0.7f * rim);
                g.at(x, y) = kNeutral + rim * 110.0f + fbm(x, y, n, n, 16, 16, 3, 0.5f, 1002) * 20.0f * rim;
                b.at(x, y) = kNeutral + fbm(x, y, n, n, 4, 4, 4, 0.5f, 1003) * 40.0f * rim;
            }
        ok &= writeJpeg(folder + "/tex4.jpg", n, n, interleave(r, g, b));
    }
    if (!ok)
        std::fprintf(stderr, "could not write the textures into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
