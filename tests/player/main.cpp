// The playback tests need an event loop for the queued pictures and SDL's disk audio driver in
// place of a sound card.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("SDL_AUDIODRIVER", "disk");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
