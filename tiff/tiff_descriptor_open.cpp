#include "tiff/tiff_descriptor_open.h"

#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "tiff/tiff_messages.h"

namespace zirconv::tiff {
namespace {

using platform::FileIdentity;

// Whether libtiff closes the descriptor of a failed open is not part of its
// interface. Close it only when the number still names the file the caller
// handed over: if libtiff closed it already, the number is either free or,
// in a threaded host, may already name another file that is not ours.
void closeIfStillTheCallers(int descriptor, const FileIdentity &before) {
    if (sameKnownFile(before, platform::identifyFile(descriptor))) platform::fileClose(descriptor);
}

}  // namespace

TIFF *openOwnedDescriptor(int descriptor, const char *name, const char *mode) {
    if (descriptor < 0) return nullptr;
    FileIdentity before = platform::identifyFile(descriptor);
    if (mode == nullptr) {
        closeIfStillTheCallers(descriptor, before);
        return nullptr;
    }
    // libtiff copies the name for its messages; a missing one is an empty one.
    TIFF *tif = openDescriptor(descriptor, name != nullptr ? name : "", mode);
    if (tif == nullptr) closeIfStillTheCallers(descriptor, before);
    return tif;
}

}  // namespace zirconv::tiff
