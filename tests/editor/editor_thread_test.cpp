// Parameter changes from another thread, as fast as it can, while the window opens, repaints,
// is dragged and closes on this one. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "EditorFixture.h"

namespace vorpelix::test {
namespace {

using Type = VSTGUI::platform::PointerEvent::Type;

TEST_F(EditorTest, ParameterChangesFromAnotherThreadWhileTheWindowComesAndGoes) {
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread audio([&] {
        unsigned seed = 1;
        while (!stop.load(std::memory_order_relaxed)) {
            seed = seed * 1664525u + 1013904223u;
            const VstInt32 index = static_cast<VstInt32>((seed >> 8) % 10) - 1;  // -1 .. 8
            hostSets(index, static_cast<float>((seed >> 12) % 1000) / 700.0f);
            changes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int windows = 0;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(open());
        for (int pass = 0; pass < 3; ++pass) {
            clock.advance(50);
            dispatch(effEditIdle);
        }
        pointer(Type::down, 103, 60);
        pointer(Type::move, 103, 40);
        pointer(Type::up, 103, 40);
        pointer(Type::down, 28, 20);
        pointer(Type::up, 28, 20);
        frame()->render();
        close();
        ++windows;
    }
    stop = true;
    audio.join();
    EXPECT_GT(windows, 10);
    EXPECT_GT(changes.load(), 1000);
}

// Three writers replace a label's text with texts of one repeated letter while a reader checks that
// every text it reads is whole: one letter, full length.
TEST(LabelThreads, ReadersNeverSeeAHalfReplacedText) {
    constexpr std::size_t kLength = VSTGUI::CTextLabel::kMaxTextLength;
    VSTGUI::CTextLabel label(VSTGUI::CRect(0, 0, 32, 12), std::string(kLength, 'a').c_str());
    std::atomic<bool> stop{false};
    auto writer = [&](char first) {
        for (unsigned i = 0; !stop.load(std::memory_order_relaxed); ++i)
            label.setText(std::string(kLength, static_cast<char>(first + i % 4)).c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'h');
    std::thread c(writer, 'p');
    long torn = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        char text[kLength + 1];
        label.getText(text);
        torn += std::string(text) != std::string(kLength, text[0]);
    }
    stop = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace vorpelix::test
