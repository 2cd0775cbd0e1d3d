// Laying out and drawing a screen of 200 views to PNG, against a plain cairo
// program that draws the same 200 rectangles and writes the same PNG.
//   PlainCairo             200 filled rectangles on a 390 × 844 point surface at
//                          scale 3, then PNG bytes
//   LayoutAndRender        a window holding a view whose layoutSubviews places
//                          200 coloured subviews in a grid: the layout pass,
//                          the drawing of the tree, then PNG bytes, alternating
//                          with PlainCairo in every iteration
//   LayoutAndRenderAlone   the same without the alternation
// Counters of LayoutAndRender: xPlainCairo, its CPU time over PlainCairo's,
// the two alternating in every iteration of the same run (thread CPU time, so
// that other load on the machine does not distort the ratio); cpuMs and
// plainCpuMs, the two per iteration.
//
// Scrolling a collection view of 1,000 items from top to bottom:
//   ScrollThousandItems    a flow-layout list of 1,000 rows of 100 points in a
//                          window of 390 × 844 points (a root controller's view
//                          holding the list), scrolled 40 points a frame (back
//                          to the top past the end), each frame a layout pass
//                          and a drawing of the window at 3x, as a frame of a
//                          drag costs; cells come from the reuse pool.
//                          Counter: stepsPerSecond (frames drawn per second).
//
// The device screen page's frame path, on the same 200-view screen at the
// page's 2 pixels per point (ratio: subject / baseline, thread CPU):
//   DigestAgainstRender         the digest that tells whether the screen
//                               changed, against drawing it
//   BlurAgainstRender           drawing the screen under a dark blur that
//                               fills it (a sheet's backdrop), against drawing
//                               it without

#include "Benchmarks/Support/Alternate.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace UIKit;

constexpr int kViews = 200;
constexpr int kColumns = 10;
constexpr CGFloat kScale = 3;
const CGSize kScreen{390, 844};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

UIColor colorOf(int i) { return UIColor((i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 1); }

// The grid cell of view i within `bounds`.
CGRect cell(int i, CGRect bounds) {
    int rows = (kViews + kColumns - 1) / kColumns;
    CGFloat w = bounds.width() / kColumns, h = bounds.height() / rows;
    return CGRect((i % kColumns) * w + 1, (i / kColumns) * h + 1, w - 2, h - 2);
}

struct Grid : UIView {
    void layoutSubviews() override {
        for (int i = 0; i < static_cast<int>(subviews().size()); ++i) subviews()[i]->setFrame(cell(i, bounds()));
    }
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<unsigned char> plainCairo() {
    int width = static_cast<int>(kScreen.width * kScale), height = static_cast<int>(kScreen.height * kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    CGRect bounds(0, 0, kScreen.width, kScreen.height);
    for (int i = 0; i < kViews; ++i) {
        auto c = colorOf(i).extendedSRGB();
        CGRect r = cell(i, bounds);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    std::vector<unsigned char> png;
    cairo_surface_write_to_png_stream(surface, append, &png);
    cairo_surface_destroy(surface);
    return png;
}

struct Screen {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, kScreen.width, kScreen.height));
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    Screen() {
        grid->setFrame(window->bounds());
        window->addSubview(grid);
        for (int i = 0; i < kViews; ++i) {
            auto view = std::make_shared<UIView>();
            view->setBackgroundColor(colorOf(i));
            grid->addSubview(view);
        }
        window->setHidden(false);
    }
    std::vector<std::uint8_t> layoutAndRender() {
        grid->setNeedsLayout();
        window->layoutIfNeeded();
        return UIViewRenderer::renderPNG(*window, kScale);
    }
};

void PlainCairo(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plainCairo());
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(PlainCairo)->Unit(benchmark::kMillisecond);

void LayoutAndRenderAlone(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) benchmark::DoNotOptimize(screen.layoutAndRender());
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(LayoutAndRenderAlone)->Unit(benchmark::kMillisecond);

void LayoutAndRender(benchmark::State& state) {
    Screen screen;
    double subject = 0, baseline = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        benchmark::DoNotOptimize(screen.layoutAndRender());
        subject += threadSeconds() - start;
        state.PauseTiming();
        double before = threadSeconds();
        benchmark::DoNotOptimize(plainCairo());
        baseline += threadSeconds() - before;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kViews);
    state.counters["xPlainCairo"] = baseline > 0 ? subject / baseline : 0;
    state.counters["cpuMs"] = subject * 1000 / static_cast<double>(state.iterations());
    state.counters["plainCpuMs"] = baseline * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(LayoutAndRender)->Unit(benchmark::kMillisecond);

struct Rows : UICollectionViewDataSource {
    long numberOfItemsInSection(UICollectionView&, long) override { return 1000; }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& view, const IndexPath& path) override {
        auto cell = view.dequeue<UICollectionViewCell>("row", path);
        cell->setBackgroundColor(colorOf(static_cast<int>(path.item)));
        return cell;
    }
};

void ScrollThousandItems(benchmark::State& state) {
    Runner runner;
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, kScreen.width, kScreen.height));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->itemSize = {kScreen.width, 100};
    layout->minimumLineSpacing = 0;
    auto list = std::make_shared<UICollectionView>(CGRect(0, 0, kScreen.width, kScreen.height), layout);
    list->registerClass<UICollectionViewCell>("row");
    auto rows = std::make_shared<Rows>();
    list->dataSource = rows;
    root->view()->addSubview(list);
    runner.layout();
    long steps = 0;
    // One frame of the drag per iteration; back to the top past the end.
    for (auto _ : state) {
        const CGFloat next = list->contentOffset().y + 40;
        list->setContentOffset({0, next > list->maximumContentOffset().y ? list->minimumContentOffset().y : next});
        runner.layout();
        benchmark::DoNotOptimize(UIViewRenderer::render(*window, kScale));
        ++steps;
    }
    state.counters["stepsPerSecond"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(ScrollThousandItems)->Unit(benchmark::kMillisecond);

constexpr CGFloat kPageScale = 2;

void DigestAgainstRender(benchmark::State& state) {
    Screen screen;
    screen.window->layoutIfNeeded();
    std::vector<std::shared_ptr<const void>> kept;
    Bench::alternate(state, [&] {
        return UIViewRenderer::renderScreen({screen.window.get()}, kScreen, kPageScale) != nullptr;
    }, [&] {
        benchmark::DoNotOptimize(UIViewRenderer::digestScreen({screen.window.get()}, kScreen, kPageScale, kept));
        return true;
    }, {Bench::Clock::threadCPU});
}
BENCHMARK(DigestAgainstRender)->Unit(benchmark::kMillisecond);

void BlurAgainstRender(benchmark::State& state) {
    Screen screen;
    auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect{UIBlurEffect::Style::dark});
    blur->setFrame(screen.window->bounds());
    screen.window->addSubview(blur);
    screen.window->layoutIfNeeded();
    auto draw = [&](bool blurred) {
        blur->setHidden(!blurred);
        return UIViewRenderer::renderScreen({screen.window.get()}, kScreen, kPageScale) != nullptr;
    };
    Bench::alternate(state, [&] { return draw(false); }, [&] { return draw(true); }, {Bench::Clock::threadCPU});
}
BENCHMARK(BlurAgainstRender)->Unit(benchmark::kMillisecond);

} // namespace
