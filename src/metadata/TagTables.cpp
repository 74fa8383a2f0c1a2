/*
 * Turns literal rows into lookup maps, once, and answers every query from them. The first call
 * that needs a map builds all three inside one function-local static: EXIF rows by tag, IPTC rows
 * by dataset key, and kinds by XMP name, the last derived from the finished EXIF map. After that
 * the maps are only read, so the references handed out stay valid until static objects are
 * destroyed at exit. The Windows text check stands apart: it scans the header's short list and
 * never touches the maps.
 */
#include "metadata/TagTables.h"

namespace oru::metadata {

namespace {

// One literal row of the EXIF table. The rows need not be sorted by tag, since the map built from
// them orders them: 40091 stands after 50706 here and still comes out before it.
struct ExifEntry
{
    // TIFF, EXIF and GPS tags share this one key space, which works because the GPS numbers stay
    // at 31 and below while the others start at 256. Interoperability directory tags also start at
    // 1 and would be taken for GPS ones, so they cannot be added here.
    uint32_t tag;
    // A PropertyKind written as a bare number: 6 is KindDate, 8 is KindStructure. Renumbering that
    // enum would change the meaning of these rows without a compile error.
    int32_t kind;
    const char* name;
};

// Names are kept letter for letter as earlier files wrote them, misspellings included. The EXIF 2.3
// and later tags have the names of the CIPA's XMP namespace (exifEX); LensModel is read as aux:Lens.
const ExifEntry kExifRows[] = {
    {0, 1, "exif:GPSVersionID"}, {1, 1, "exif:GPSLatitudeRef"}, {2, 1, "exif:GPSLatitude"},
    {3, 1, "exif:GPSLongitudeRef"}, {4, 1, "exif:GPSLongitude"}, {5, 1, "exif:GPSAltitudeRef"},
    {6, 1, "exif:GPSAltitude"}, {7, 6, "exif:GPSTimeStamp"}, {8, 1, "exif:GPSSatellites"},
    {9, 1, "exif:GPSStatus"}, {10, 1, "exif:GPSMeasureMode"}, {11, 1, "exif:GPSDOP"},
    {12, 1, "exif:GPSSpeedRef"}, {13, 1, "exif:GPSSpeed"}, {14, 1, "exif:GPSTrackRef"},
    {15, 1, "exif:GPSTrack"}, {16, 1, "exif:GPSImgDirectionRef"}, {17, 1, "exif:GPSImgDirection"},
    {18, 1, "exif:GPSMapDatum"}, {20, 1, "exif:GPSDestLatitude"}, {22, 1, "exif:GPSDestLongitude"},
    {23, 1, "exif:GPSDestBearingRef"}, {24, 1, "exif:GPSDestBearing"}, {25, 1, "exif:GPSDestDistanceRef"},
    {26, 1, "exif:GPSDestDistance"}, {27, 1, "exif:GPSProcessingMethod"}, {28, 1, "exif:GPSAreaInformation"},
    {29, 6, "exif:GPSDateStamp"}, {30, 1, "exif:GPSDifferential"}, {31, 1, "exifEX:GPSHPositioningError"},
    {256, 1, "tiff:ImageWidth"}, {257, 1, "tiff:ImageLength"}, {258, 4, "tiff:BitsPerSample"},
    {259, 1, "tiff:Compression"}, {262, 1, "tiff:PhotometricInterpretation"}, {270, 2, "dc:description"},
    {271, 1, "tiff:Make"}, {272, 1, "tiff:Model"}, {273, 1, "tiff:StripOffset"}, {274, 1, "tiff:Orientation"},
    {277, 1, "tiff:SamplesPerPixel"}, {282, 1, "tiff:XResolution"}, {283, 1, "tiff:YResolution"},
    {284, 1, "tiff:PlanarConfiguration"}, {296, 1, "tiff:ResolutionUnit"}, {301, 1, "tiff:TransferFunction"},
    {305, 1, "xmp:CreatorTool"}, {306, 6, "xmp:ModifyDate"}, {315, 1, "dc:creator"},
    {318, 3, "tiff:WhitePoint"}, {319, 3, "tiff:PrimaryCromaticities"}, {529, 3, "tiff:YCbCrCoefficients"},
    {530, 1, "tiff:YCbCrSubSampling"}, {531, 1, "tiff:YcbCrPositioning"}, {532, 4, "tiff:ReferenceBlackWhite"},
    {28688, 0, "exif:Curve"}, {33432, 2, "dc:rights"}, {33434, 1, "exif:ExposureTime"},
    {33437, 1, "exif:FNumber"}, {34850, 1, "exif:ExposureProgram"}, {34852, 1, "exif:SpectralSensitivity"},
    {34855, 4, "exif:ISOSpeedRatings"}, {34856, 8, "exif:OECF"}, {34864, 1, "exifEX:SensitivityType"},
    {34865, 1, "exifEX:StandardOutputSensitivity"}, {34866, 1, "exifEX:RecommendedExposureIndex"},
    {34867, 1, "exifEX:ISOSpeed"}, {34868, 1, "exifEX:ISOSpeedLatitudeyyy"}, {34869, 1, "exifEX:ISOSpeedLatitudezzz"},
    {36864, 3, "exif:ExifVersion"}, {36867, 6, "exif:DateTimeOriginal"}, {36868, 6, "exif:DateTimeDigitized"},
    {36880, 0, "exif:OffsetTime"}, {36881, 0, "exif:OffsetTimeOriginal"}, {36882, 0, "exif:OffsetTimeDigitized"},
    {37121, 3, "exif:ComponentsConfiguration"}, {37122, 1, "exif:CompressedBitsPerPixel"},
    {37377, 1, "exif:ShutterSpeedValue"}, {37378, 1, "exif:ApertureValue"}, {37379, 1, "exif:BrightnessValue"},
    {37380, 1, "exif:ExposureBiasValue"}, {37381, 1, "exif:MaxApertureValue"}, {37382, 1, "exif:SubjectDistance"},
    {37383, 1, "exif:MeteringMode"}, {37384, 1, "exif:LightSource"}, {37385, 5, "exif:Flash"},
    {37386, 1, "exif:FocalLength"}, {37396, 4, "exif:SubjectArea"}, {37510, 2, "exif:UserComment"},
    {37520, 0, "exif:SubSecTime"}, {37521, 0, "exif:SubSecTimeOriginal"}, {37522, 0, "exif:SubSecTimeDigitized"},
    {37888, 1, "exifEX:Temperature"}, {37889, 1, "exifEX:Humidity"}, {37890, 1, "exifEX:Pressure"},
    {37891, 1, "exifEX:WaterDepth"}, {37892, 1, "exifEX:Acceleration"}, {37893, 1, "exifEX:CameraElevationAngle"},
    {40960, 3, "exif:FlashpixVersion"}, {40961, 1, "exif:ColorSpace"}, {40962, 1, "exif:PixelXDimension"},
    {40963, 1, "exif:PixelYDimension"}, {40964, 1, "exif:RelatedSoundFile"}, {41483, 1, "exif:FlashEnergy"},
    {41484, 8, "exif:SpatialFrequencyResponse"}, {41486, 1, "exif:FocalPlaneXResolution"},
    {41487, 1, "exif:FocalPlaneYResolution"}, {41488, 1, "exif:FocalPlaneResolutionUnit"},
    {41492, 4, "exif:SubjectLocation"}, {41493, 1, "exif:ExposureIndex"}, {41495, 1, "exif:SensingMethod"},
    {41728, 1, "exif:FileSource"}, {41729, 1, "exif:SceneType"}, {41730, 7, "exif:CFAPattern"},
    {41985, 1, "exif:CustomRendered"}, {41986, 1, "exif:ExposureMode"}, {41987, 1, "exif:WhiteBalance"},
    {41988, 1, "exif:DigitalZoomRatio"}, {41989, 1, "exif:FocalLengthIn35mmFilm"},
    {41990, 1, "exif:SceneCaptureType"}, {41991, 1, "exif:GainControl"}, {41992, 1, "exif:Contrast"},
    {41993, 1, "exif:Saturation"}, {41994, 1, "exif:Sharpness"}, {41995, 8, "exif:DeviceSettingDescription"},
    {41996, 1, "exif:SubjectDistanceRange"}, {42016, 1, "exif:ImageUniqueID"},
    {42032, 1, "exifEX:CameraOwnerName"}, {42033, 1, "exifEX:BodySerialNumber"},
    {42034, 4, "exifEX:LensSpecification"}, {42035, 1, "exifEX:LensMake"}, {42037, 1, "exifEX:LensSerialNumber"},
    {42080, 1, "exifEX:CompositeImage"}, {42081, 4, "exifEX:CompositeImageCount"},
    {42082, 8, "exifEX:CompositeImageExposureTimes"}, {42240, 1, "exifEX:Gamma"}, {50706, 0, "dng:version"},
    {40091, 1, "exif:XPTitle"}, {40092, 1, "exif:XPComment"}, {40093, 1, "exif:XPAuthor"},
    {40094, 1, "exif:XPKeywords"}, {40095, 1, "exif:XPSubject"},
    {50735, 1, "aux:SerialNumber"}, {50736, 1, "aux:Lens"}, {50752, 0, "exif:CR2Slices"},
};

// The key packs the IPTC record and dataset numbers as record * 256 + dataset. Title is dataset 5
// of record 2, so 2 * 256 + 5 = 517; keywords, 2:25, give 537. A lookup by the dataset number
// alone finds nothing.
const std::pair<uint32_t, const char*> kIptcRows[] = {
    {516, "Iptc4xmpCore:IntellectualGenre"}, {517, "dc:title"}, {522, "photoshop:Urgency"},
    {524, "Iptc4xmpCore:SubjectCode"}, {527, "photoshop:Category"}, {532, "photoshop:SupplementalCategories"},
    {537, "dc:subject"}, {552, "photoshop:Instructions"}, {567, "photoshop:DateCreated"},
    {592, "dc:creator"}, {597, "photoshop:AuthorsPosition"}, {602, "photoshop:City"},
    {604, "Iptc4xmpCore:Location"}, {607, "photoshop:State"}, {612, "Iptc4xmpCore:CountryCode"},
    {613, "photoshop:Country"}, {615, "photoshop:TransmissionReference"}, {617, "photoshop:Headline"},
    {622, "photoshop:Credit"}, {627, "photoshop:Source"}, {628, "dc:rights"}, {630, "Iptc4xmpCore:Contact"},
    {632, "dc:description"}, {634, "photoshop:CaptionWriter"},
};

// Holds the three maps together so that one static initialisation fills them all and no caller can
// see one without the others.
struct Tables
{
    TagTable exif;
    TagTable iptc;
    std::map<std::string, int32_t> kinds;

    Tables()
    {
        // IPTC rows all get kind 0 (KindPlain), and their names do not enter the kinds map.
        for (const auto& [key, name] : kIptcRows)
            iptc.emplace(key, TagRow{int32_t(key), 0, name});
        // emplace keeps the row already present, so if a tag were listed twice the first row would
        // win and the second be dropped silently.
        for (const ExifEntry& e : kExifRows)
            exif.emplace(e.tag, TagRow{int32_t(e.tag), e.kind, e.name});
        // Must follow the loop that fills exif, because it reads that map. It runs in ascending
        // tag order, so if two tags shared a name, the lower tag's kind would be the one kept.
        for (const auto& [tag, row] : exif)
            kinds.emplace(row.name, row.kind);
    }
};

// The language guarantees that concurrent first calls build the static just once, and later
// readers need no lock because it is const.
const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

const TagTable& exifTagTable() { return tables().exif; }
const TagTable& iptcTagTable() { return tables().iptc; }

// Needs an exact, case-sensitive match, prefix included: "XPTitle" without "exif:" is not found.
// The same five names also stand in the EXIF rows, so a renamed one must change in both lists.
bool isWindowsText(const std::string& name)
{
    for (const WindowsText& t : kWindowsTexts)
        if (name == t.name)
            return true;
    return false;
}

// Uses find, so an unknown name is never added to the shared map.
int32_t kindOfName(const std::string& name)
{
    const auto& kinds = tables().kinds;
    auto it = kinds.find(name);
    // The fallback is KindSingle, not KindPlain. "exif:OffsetTime" is listed with kind 0 and
    // returns 0, while "dc:subject", known only to the IPTC table, returns 1.
    return it == kinds.end() ? KindSingle : it->second;
}

} // namespace oru::metadata
