/*
 * Forks a child that loads a photograph, scales it and saves it as a TIFF, while the parent only
 * waits. The two share no objects after the fork: the result comes back as the child's exit status
 * and the file on disk, and the parent checks both.
 */
#include "Photo24.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "filters/ScalingOperations.h"
#include "imaging/Image.h"
#include "imgio/TiffSaver.h"
#include "plugin/common/fileio/FileIOUtilities.h"
#include "plugin/common/io/SupportedFileType.h"

namespace oru::bench {

bool make24MPTiff(const std::string& from, const std::string& out)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        int rc = 1;
        try {
            auto io = plugin_common::FileIOUtilities::create(
                util::SharedPtr<plugin_common::SupportedFileType>(new plugin_common::BaseSupportedFileType),
                text::FastString());
            auto photo = io->load(text::FastString(from), {});
            const math::Vec2i size = photo->image->size();
            // Both sides grow by the square root of the area's ratio, which keeps the proportions:
            // 3000 x 2000 gives sqrt(24 / 6) = 2, so 6000 x 4000. The product is taken in double,
            // so large sizes cannot overflow an int.
            const double f = std::sqrt(24.0e6 / (double(size.x) * size.y));
            const math::Vec2i target(int(size.x * f), int(size.y * f));
            auto big = filters::scaleImage(photo->image, target, 2.2f, 2.2f);
            auto saver =
                imgio::TiffSaver::create(big, util::constPointerCast<icc::ColorProfile>(photo->colorProfile),
                                         photo->metadata, imgio::TiffSaver::Compression(0), 0);
            rc = saver->save(text::FastString(out), imaging::PfRGB16, {}) == 0 ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot make the photograph: %s\n", e.what());
        }
        // _exit skips the exit handlers and static destructors copied from the parent, but also
        // the flushing of stdio, which is therefore done by hand.
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only then is it repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(out, ec);
}

} // namespace oru::bench
