// The compiled-in pictures live in a static library; a static library's resources are only
// registered once someone asks for them, so everything that shows one calls this first.
#pragma once

namespace korvex {

// Registers the ":/resource/" pictures. Safe to call any number of times, from any thread.
void initViewerResources();

} // namespace korvex
