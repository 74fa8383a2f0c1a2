#include "plugin/varnel/app/ConvertOldFavorites.h"

#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "plugin/common/stylebrowser/PresetTag.h"

namespace oru::varnel {

using text::FastString;

void convertOldFavorites()
{
    try {
        const FastString folder = plugin_common::tagFileFolder();
        if (!filesystem::exists(folder))
            return;
        const FastString newFile = filesystem::join(folder, FastString("Favorites_Styles.xml"));
        if (filesystem::exists(newFile))
            return;
        const FastString oldFile = filesystem::join(folder, FastString("Favorites.xml"));
        if (!filesystem::exists(oldFile))
            return;
        filesystem::rename(oldFile, newFile);
        ORU_LOG(debug::LogInfo, "Converted favorites file");
    } catch (const filesystem::FSException& e) {
        // The old file stays; the next start tries again.
        ORU_LOG(debug::LogError, "FSException: '%*'") % e.what();
    }
}

} // namespace oru::varnel
