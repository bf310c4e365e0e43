#include "ViewerResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerViewerResources() {
    Q_INIT_RESOURCE(viewer);
}

namespace korvex {

void initViewerResources() {
    static std::once_flag once;
    std::call_once(once, registerViewerResources);
}

} // namespace korvex
