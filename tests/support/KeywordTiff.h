#pragma once
// A small RGB TIFF with a camera, an XMP title and rating (or the packet given), an IPTC record of
// `keywords` keywords "k0", "k1", ..., and the ICC profile given, if any: the photograph the
// metadata tests carry through the programs.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace oru::test {

inline void writeKeywordTiff(const std::string& path, int keywords, std::string xmp = "",
                             const std::vector<unsigned char>& icc = {})
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 32);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(t, TIFFTAG_MAKE, "Gullcam");
    if (!icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    if (xmp.empty())
        xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
              "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
              "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
              "xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='4'><dc:title><rdf:Alt>"
              "<rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title>"
              "</rdf:Description></rdf:RDF></x:xmpmeta>";
    TIFFSetField(t, TIFFTAG_XMLPACKET, std::uint32_t(xmp.size()), xmp.data());
    std::vector<unsigned char> iptc;
    for (int i = 0; i < keywords; ++i) {
        const std::string k = "k" + std::to_string(i);
        iptc.insert(iptc.end(), {0x1C, 2, 25, 0, static_cast<unsigned char>(k.size())});
        iptc.insert(iptc.end(), k.begin(), k.end());
    }
    iptc.resize((iptc.size() + 3) / 4 * 4, 0);
    // The record's count is in LONGs where this libtiff types it so.
    const bool longs = TIFFFieldDataType(TIFFFieldWithTag(t, TIFFTAG_RICHTIFFIPTC)) == TIFF_LONG;
    TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, std::uint32_t(longs ? iptc.size() / 4 : iptc.size()), iptc.data());
    std::vector<unsigned char> rows(32 * 16 * 3, 120);
    TIFFWriteEncodedStrip(t, 0, rows.data(), tmsize_t(rows.size()));
    TIFFClose(t);
}

} // namespace oru::test
