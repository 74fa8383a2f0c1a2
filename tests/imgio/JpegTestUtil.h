#pragma once
// Writes small JPEG fixtures with libjpeg and decodes them with libjpeg alone, for comparison.

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace oru::imgio::test {

// How the image data is coded: one scan of Huffman codes, libjpeg's progression of scans, one scan
// per component, arithmetic coding in one scan or the progression, or a progression whose scans
// leave the lowest bit of every coefficient unsent.
enum class JpegCoding { Baseline, Progressive, ScanPerComponent, Arithmetic, ArithmeticProgressive, Unrefined };

// components 1, 3 or 4 (CMYK); pixel (c, r) channel k = (c * 7 + r * 13 + k * 50) & 255, and 128
// from row flatFrom on. A non-empty exif block (a TIFF structure) goes into an APP1 "Exif" marker.
inline std::vector<std::uint8_t> encodeJpeg(int w, int h, int components, const std::vector<std::uint8_t>& icc = {},
                                            const std::vector<std::uint8_t>& exif = {},
                                            JpegCoding coding = JpegCoding::Baseline, int flatFrom = -1)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.arith_code = coding == JpegCoding::Arithmetic || coding == JpegCoding::ArithmeticProgressive;
    if (coding == JpegCoding::Progressive || coding == JpegCoding::ArithmeticProgressive)
        jpeg_simple_progression(&c);
    jpeg_scan_info scans[MAX_COMPONENTS + 1] = {};
    if (coding == JpegCoding::ScanPerComponent) {
        for (int k = 0; k < components; ++k) {
            scans[k].comps_in_scan = 1;
            scans[k].component_index[0] = k;
            scans[k].Se = DCTSIZE2 - 1;
        }
        c.scan_info = scans;
        c.num_scans = components;
    }
    if (coding == JpegCoding::Unrefined) {
        // The DC of every component, then the AC of each, all without their lowest bit.
        scans[0].comps_in_scan = components;
        for (int k = 0; k < components; ++k) {
            scans[0].component_index[k] = k;
            scans[k + 1].comps_in_scan = 1;
            scans[k + 1].component_index[0] = k;
            scans[k + 1].Ss = 1;
            scans[k + 1].Se = DCTSIZE2 - 1;
            scans[k + 1].Al = 1;
        }
        scans[0].Al = 1;
        c.scan_info = scans;
        c.num_scans = components + 1;
    }
    jpeg_start_compress(&c, TRUE);
    if (!exif.empty()) {
        std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), exif.begin(), exif.end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!icc.empty())
        jpeg_write_icc_profile(&c, icc.data(), static_cast<unsigned>(icc.size()));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * components);
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < components; ++k)
                row[static_cast<std::size_t>(x) * components + k] =
                    flatFrom >= 0 && r >= flatFrom ? 128 : static_cast<std::uint8_t>((x * 7 + r * 13 + k * 50) & 255);
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> out(mem, mem + size);
    free(mem);
    return out;
}

// libjpeg's own decode with the loader's settings, packed rows.
inline std::vector<std::uint8_t> decodeJpeg(const std::vector<std::uint8_t>& file, int& w, int& h, int& comps)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = FALSE;
    d.do_block_smoothing = FALSE;
    jpeg_start_decompress(&d);
    w = static_cast<int>(d.output_width);
    h = static_cast<int>(d.output_height);
    comps = d.output_components;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * comps);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rp = out.data() + static_cast<std::size_t>(d.output_scanline) * w * comps;
        jpeg_read_scanlines(&d, &rp, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// The JFIF density of a JPEG file, as libjpeg reads it.
struct JpegHeader {
    int densityUnit = -1;
    int xDensity = 0;
    int yDensity = 0;
};

inline JpegHeader readJpegHeader(const std::string& path)
{
    JpegHeader h;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return h;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    if (d.saw_JFIF_marker) {
        h.densityUnit = d.density_unit;
        h.xDensity = d.X_density;
        h.yDensity = d.Y_density;
    }
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return h;
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace oru::imgio::test
