// Measuring labels' text, against pango measuring the same strings itself.
//   LabelsAgainstPango   10,000 labels of mixed text (1 to 3 lines, three
//                        faces, widths 120 to 320 points) measured through
//                        UILabel::sizeThatFits with the measurement cache
//                        emptied first, alternating in every iteration with a
//                        plain pango program that lays out the same strings
//                        in the same faces at the same widths and reads their
//                        extents. Counters: xPango, the labels' thread CPU
//                        time over pango's; cpuMs and pangoCpuMs per 10,000.
//   SecondMeasurement    the same 10,000 labels measured again with the
//                        results cached: the time per iteration is the cost
//                        of the 10,000 repeated measurements.

#include "Platform/UIKit/Text/TextFaces.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace UIKit;

// Sets both the number of samples and the divisor of the time per label, so the two stay in step
// when it changes.
constexpr int kLabels = 10000;

// CPU time of the calling thread only: waiting, and work done on other threads, do not count. 2 s
// and 500,000,000 ns give 2.5.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Sample {
    std::string text;
    // Points at a string literal in samples(), which outlives the local array of faces it is
    // copied from.
    const char* font;
    int weight;
    CGFloat size;
    CGFloat width;
    int lines;
    std::string families; // as the text engine asks for the face
};

const std::vector<Sample>& samples() {
    // Built on the first call and shared from then on. makeLabels() makes that call before any
    // timing starts, so neither the strings nor the family lists are charged to either side.
    static const std::vector<Sample> all = [] {
        const char* words[] = {"breathe", "slowly", "and", "notice", "the", "shoulders", "Ünïcödé", "14", "days",
                               "of", "gentle", "stretching", "before", "sleep", "—", "morning", "flow"};
        struct Face {
            const char* name;
            int weight;
        };
        const Face faces[] = {{"Muli-Regular", 400}, {"Muli-SemiBold", 600}, {"Muli-Bold", 700}};
        std::vector<Sample> out;
        // A fixed seed yields the same strings in every run, so results can be compared between
        // runs. Unsigned arithmetic wraps around, as the generator needs.
        unsigned seed = 7;
        for (int i = 0; i < kLabels; ++i) {
            std::string text;
            // Gives 2 to 15 words. The first label has 2 + 7 % 14 = 9; later ones depend on where
            // the previous label left the seed.
            int count = 2 + static_cast<int>(seed % 14);
            for (int w = 0; w < count; ++w) {
                seed = seed * 1103515245u + 12345u;
                if (w) text += ' ';
                // The low bits of such a generator repeat after short periods, so they are shifted
                // away. The first step turns 7 into 3429651764; shifted that is 13397077, and
                // modulo the 17 words it picks index 6, "Ünïcödé".
                text += words[(seed >> 8) % (sizeof words / sizeof *words)];
            }
            // The number makes every string unique, so no label can be answered from the cached
            // result of another.
            text += " #" + std::to_string(i);
            const Face& face = faces[i % 3];
            // Label 7 gets size 20, width 220 and 2 lines in Muli-SemiBold. Face and line count
            // both follow i % 3, so Regular labels have one line, SemiBold two and Bold three.
            CGFloat size = 14.0 + (i % 4) * 2;
            out.push_back({text, face.name, face.weight, size, 120.0 + (i % 5) * 50, 1 + i % 3,
                           TextLayout::familyList(*UIFont::named(face.name, size))});
        }
        return out;
    }();
    return all;
}

// Labels stand in the order of samples(); measureLabels() relies on this to pair labels[i] with
// its width.
std::vector<std::shared_ptr<UILabel>> makeLabels() {
    std::vector<std::shared_ptr<UILabel>> labels;
    for (const auto& s : samples()) {
        auto l = std::make_shared<UILabel>();
        l->setText(s.text);
        l->setFont(UIFont::named(s.font, s.size));
        l->setNumberOfLines(s.lines);
        labels.push_back(l);
    }
    return labels;
}

// Pango alone, set up as the labels' engine is: the same faces, unhinted, 72 dpi.
struct PlainPango {
    PangoFontMap* fontMap;
    PangoContext* context;
    PlainPango() {
        // Starts empty, so only the files added below can be matched and fonts installed on the
        // machine cannot alter the measurements.
        FcConfig* config = FcConfigCreate();
        for (const auto& file : TextLayout::fontFiles())
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        // The font map holds its own reference to the configuration, so this releases only the
        // local one.
        FcConfigDestroy(config);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
        context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // Keeps fractional glyph positions; rounding them would change line widths and could move
        // line breaks.
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    int measureAll() const {
        int total = 0;
        for (const auto& s : samples()) {
            PangoLayout* layout = pango_layout_new(context);
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, s.families.c_str());
            pango_font_description_set_weight(d, static_cast<PangoWeight>(s.weight));
            // Pango counts in units of 1/1024: size 14 becomes 14336.
            pango_font_description_set_absolute_size(d, s.size * PANGO_SCALE);
            pango_layout_set_font_description(layout, d);
            pango_font_description_free(d);
            pango_layout_set_text(layout, s.text.data(), static_cast<int>(s.text.size()));
            // A single-line label is laid out without a width, so it never wraps or gets an
            // ellipsis.
            if (s.lines != 1) pango_layout_set_width(layout, static_cast<int>(s.width * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (s.lines != 1) {
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                // A negative height is a limit in lines, not a length: -2 allows two lines, and
                // the ellipsis set above marks the cut.
                pango_layout_set_height(layout, -s.lines);
            }
            PangoRectangle logical;
            // Pango lays text out only when a result is asked for, so this call does the actual
            // work. Without it the loop would measure little but setup.
            pango_layout_get_extents(layout, nullptr, &logical);
            total += logical.height;
            g_object_unref(layout);
        }
        return total;
    }
};

CGFloat measureLabels(const std::vector<std::shared_ptr<UILabel>>& labels) {
    CGFloat total = 0;
    const auto& all = samples();
    for (std::size_t i = 0; i < labels.size(); ++i) total += labels[i]->sizeThatFits({all[i].width, 1000}).height;
    return total;
}

void LabelsAgainstPango(benchmark::State& state) {
    auto labels = makeLabels();
    PlainPango pango;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // Without this, every iteration after the first would find the labels' results cached. It
        // comes before t0, so the clearing itself is not charged to the labels.
        TextLayout::clearCache();
        double t0 = threadSeconds();
        benchmark::DoNotOptimize(measureLabels(labels));
        double t1 = threadSeconds();
        benchmark::DoNotOptimize(pango.measureAll());
        double t2 = threadSeconds();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    auto n = static_cast<double>(state.iterations());
    // Both sums cover the same iterations, so the ratio needs no division by n: 30 ms against 20
    // ms gives 1.5.
    state.counters["xPango"] = ours / theirs;
    state.counters["cpuMs"] = ours / n * 1e3;
    state.counters["pangoCpuMs"] = theirs / n * 1e3;
}
BENCHMARK(LabelsAgainstPango)->Unit(benchmark::kMillisecond)->MinTime(2);

void SecondMeasurement(benchmark::State& state) {
    auto labels = makeLabels();
    TextLayout::clearCache();
    // This untimed pass fills the cache, so that the timed passes repeat measurements already
    // made.
    measureLabels(labels);
    for (auto _ : state) benchmark::DoNotOptimize(measureLabels(labels));
    // The rate is labels per second over all iterations, and inverting it gives seconds per label:
    // a pass of 5 ms over 10,000 labels yields 5e-7.
    state.counters["perLabelUs"] =
        benchmark::Counter(kLabels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SecondMeasurement)->Unit(benchmark::kMillisecond);

} // namespace
