// The pictures of the lossless benchmarks, from very smooth to noise-heavy,
// so that a decoder is measured across the coded bits per sample real images
// have (about 2 for a mostly black radiograph, 5 to 7 for medical slices and
// photographs, 12 to 13 for noisy 16-bit data) and not only on easy ones.
// Every picture is made from fixed seeds: the same case gives the same
// samples on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "support/lossless_image.h"

namespace zirconv_bench {

// What a picture looks like. The coded bits per sample named here are those
// of the streams of bench/lossless_import.cpp (predictor 1, tables built for
// the image); `bench_lossless_import --list` prints them.
enum class Content {
    // A photograph or a scan: broad shading, finer ripples and a little
    // noise, so that most differences are small (at 8 bits about 4 coded
    // bits per sample; above 8 bits the noise grows with the precision, as in
    // a typical scan).
    Natural,
    // Sensor noise over shading, like CT or MR data at 16 bits: differences
    // of several hundred to a few thousand, about 12.9 coded bits per sample.
    Noisy,
    // 12-bit CT-like: a dark background, a bright disc with soft organ-like
    // shading and the modest noise of a reconstructed slice (about 6.5).
    CtLike,
    // A radiograph that is mostly background: an exactly black surround
    // and a soft object with little noise (about 2 coded bits per sample at
    // 8 and 12 bits).
    Flat,
    // An angiography frame: a round field of view in black corners, soft
    // shading, dark winding vessels and strong quantum noise (about 4.5 at
    // 8 bits).
    XaLike,
    // An MR slice: a head-shaped ellipse of tissue regions under a bias
    // field, noise everywhere including the background around it (about 5
    // at 12 bits, 6 at 16 bits).
    MrLike,
    // A photograph: objects of different brightness with hard, ragged edges,
    // textures of several scales and strengths (smooth sky to foliage),
    // shading and sensor noise (6 to 7 coded bits per sample at 8 bits). The
    // colour components differ by a tint per object and noise of their own;
    // with 4:2:2 sampling the second and third are smoother chroma.
    Photo,
    // The same photograph under heavy high-gain noise (7 to 8 at 8 bits).
    NoisyPhoto,
    // A landscape: the photograph's ground under a smooth, nearly noiseless
    // sky over its top third, so that the coded bits lie unevenly down the
    // image (about 2 bits a sample in the sky, 6.5 below it).
    Landscape,
};

// What a picture is made of: size, precision, components and sampling.
struct PictureSpec {
    int width;
    int height;
    int precision;
    int components;
    Content content;
    int hFirst;  // horizontal sampling of the first component (2: 4:2:2)
};

namespace detail {

// Deterministic noise source for the pictures.
class Noise {
public:
    Noise() = default;
    explicit Noise(uint32_t seed) : state_(seed) {}
    // Roughly normal, mean 0, standard deviation 1 (sum of four uniforms).
    double normal() {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += uniform();
        return (sum - 2.0) * 1.7320508;
    }
    // Small integer wobble -4..3.
    int wobble() { return static_cast<int>(next() >> 29) - 4; }

private:
    uint32_t next() { return state_ = state_ * 1664525u + 1013904223u; }
    double uniform() { return next() / 4294967296.0; }
    uint32_t state_ = 12345;
};

// A value in [-1, 1) for a point of a lattice, the same for the same seed
// and point.
inline double latticeValue(uint32_t seed, int32_t ix, int32_t iy) {
    uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(ix) * 0x85EBCA6Bu ^
                 static_cast<uint32_t>(iy) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h / 2147483648.0 - 1.0;
}

// One band of a field: lattice values `cell` samples apart, smoothly
// interpolated between them (a cell of 1 is independent per sample).
struct Octave {
    int cell;
    double amplitude;
};

// A sum of bands, made row by row: band-limited noise at several scales.
class Field {
public:
    Field(uint32_t seed, std::vector<Octave> octaves) : seed_(seed), octaves_(std::move(octaves)) {}

    // Adds the field's values along row y to out[0, width).
    void addRow(int y, int width, double *out) const {
        uint32_t seed = seed_;
        for (const Octave &o : octaves_) {
            seed = seed * 747796405u + 2891336453u;
            // Each band's lattice is shifted by its own offset, so that no
            // two bands have their lattice points in the same places.
            const int shiftX = static_cast<int>(seed >> 20) % o.cell;
            const int shiftY = static_cast<int>(seed >> 8) % o.cell;
            if (o.cell == 1) {
                for (int x = 0; x < width; ++x) out[x] += o.amplitude * latticeValue(seed, x, y);
                continue;
            }
            const int iy = (y + shiftY) / o.cell;
            const double fy = smooth(double((y + shiftY) % o.cell) / o.cell);
            const int columns = (width + shiftX) / o.cell + 2;
            column_.resize(static_cast<size_t>(columns));
            for (int ix = 0; ix < columns; ++ix) {
                double top = latticeValue(seed, ix, iy), bottom = latticeValue(seed, ix, iy + 1);
                column_[ix] = top + (bottom - top) * fy;
            }
            weight_.resize(static_cast<size_t>(o.cell));
            for (int i = 0; i < o.cell; ++i) weight_[i] = smooth(double(i) / o.cell);
            for (int x = 0; x < width; ++x) {
                const int ix = (x + shiftX) / o.cell;
                const double fx = weight_[(x + shiftX) % o.cell];
                out[x] += o.amplitude * (column_[ix] + (column_[ix + 1] - column_[ix]) * fx);
            }
        }
    }

private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }

    uint32_t seed_;
    std::vector<Octave> octaves_;
    mutable std::vector<double> column_, weight_;
};

// The rows of several fields at once, for pictures made of a few.
struct Rows {
    explicit Rows(int width, int count) : values(count, std::vector<double>(width)) {}
    void fill(const std::vector<const Field *> &fields, int y) {
        for (size_t i = 0; i < fields.size(); ++i) {
            std::fill(values[i].begin(), values[i].end(), 0.0);
            fields[i]->addRow(y, static_cast<int>(values[i].size()), values[i].data());
        }
    }
    std::vector<std::vector<double>> values;
};

// The first pictures of the import benchmark, Natural, Noisy and CtLike,
// made as they always were so that their figures stay comparable.
inline double legacyLevelAt(const PictureSpec &c, const std::vector<double> &across,
                            const std::vector<double> &down, const std::vector<double> &ripple,
                            int x, int y, size_t k) {
    if (c.content == Content::CtLike) {
        double dx = (x - c.width / 2.0) / (0.42 * c.width),
               dy = (y - c.height / 2.0) / (0.42 * c.height);
        double r2 = dx * dx + dy * dy;
        if (r2 > 1) return 0.02;
        return 0.25 + 0.08 * across[x] * down[y] + 0.03 * ripple[x + 2 * y] + 0.1 * (1 - r2);
    }
    return 0.5 + 0.3 * across[x] * down[y] + 0.12 * ripple[x + 2 * y] -
           0.05 * static_cast<double>(k);
}

inline void legacyPicture(const PictureSpec &c, zirconv_test::LosslessImage &image) {
    const double top = image.maxSample();
    const int noiseScale = c.precision > 8 ? 1 << ((c.precision - 8) / 2) : 1;
    std::vector<double> across(c.width), down(c.height), ripple(c.width + 2 * c.height);
    for (int x = 0; x < c.width; ++x) across[x] = std::sin(x / 97.0);
    for (int y = 0; y < c.height; ++y) down[y] = std::cos(y / 131.0);
    for (size_t i = 0; i < ripple.size(); ++i) ripple[i] = std::sin(i / 23.0);
    Noise noise;
    for (size_t k = 0; k < image.components.size(); ++k) {
        zirconv_test::LosslessPlane &plane = image.components[k];
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                // Planes narrower than the image sample it at their own pitch.
                int imageX = static_cast<int>(static_cast<long>(x) * c.width / plane.width);
                double value = legacyLevelAt(c, across, down, ripple, imageX, y, k) * top;
                if (c.content == Content::Natural) {
                    value += noise.wobble() * noiseScale;
                } else if (c.content == Content::Noisy) {
                    value += 1150.0 * noise.normal();
                } else {
                    value += 14.0 * noise.normal();
                }
                long rounded = std::lround(value);
                plane.at(x, y) =
                    static_cast<uint16_t>(std::clamp<long>(rounded, 0, image.maxSample()));
            }
        }
    }
}

// Distance from the centre of an ellipse with the given half-axes, as a
// fraction of them (1 on its outline).
inline double ellipseRadius(double x, double y, double cx, double cy, double ax, double ay) {
    const double dx = (x - cx) / ax, dy = (y - cy) / ay;
    return std::sqrt(dx * dx + dy * dy);
}

// Soft step from 1 (r <= 1 - width) to 0 (r >= 1).
inline double softInside(double r, double width) {
    if (r >= 1) return 0;
    if (r <= 1 - width) return 1;
    const double t = (1 - r) / width;
    return t * t * (3 - 2 * t);
}

// A setting of a picture (its noise, its scale) by the picture's precision:
// up to 8, up to 12 and above 12 bits.
inline double byPrecision(int precision, double at8, double at12, double at16) {
    return precision <= 8 ? at8 : precision <= 12 ? at12 : at16;
}

// A picture made row by row from a few fields and noise.
class Picture {
public:
    explicit Picture(const PictureSpec &c) : c_(c), top_((1 << c.precision) - 1) {}
    virtual ~Picture() = default;
    // The fields whose rows the picture reads, in the order of `rows`.
    virtual std::vector<const Field *> fields() const = 0;
    // The sample of component k at (x, y) of the image, in sample units.
    virtual double sample(const Rows &rows, size_t k, int x, int y, Noise &noise) const = 0;

protected:
    PictureSpec c_;
    double top_;  // the largest sample
};

// Mostly black radiograph (Flat).
class FlatPicture : public Picture {
public:
    explicit FlatPicture(const PictureSpec &c)
        : Picture(c), sigma_(byPrecision(c.precision, 1.9, 1.8, 29.0)) {}
    std::vector<const Field *> fields() const override { return {&shade_}; }
    double sample(const Rows &rows, size_t, int x, int y, Noise &noise) const override {
        const double r = ellipseRadius(x, y, 0.45 * c_.width, 0.55 * c_.height, 0.3 * c_.width,
                                       0.32 * c_.height);
        const double inside = softInside(r, 0.12);
        if (inside == 0) return 0;
        const double level = 0.3 + 0.1 * (1 - r * r) + 0.03 * rows.values[0][x];
        return inside * (level * top_ + sigma_ * noise.normal());
    }

private:
    double sigma_;
    Field shade_{11, {{512, 1.0}, {128, 0.2}}};
};

// Angiography frame (XaLike).
class XaPicture : public Picture {
public:
    explicit XaPicture(const PictureSpec &c)
        : Picture(c), sigma_(byPrecision(c.precision, 5.0, 80.0, 1280.0)) {}
    std::vector<const Field *> fields() const override { return {&shade_, &vessels_}; }
    double sample(const Rows &rows, size_t, int x, int y, Noise &noise) const override {
        const double side = std::min(c_.width, c_.height);
        const double r =
            ellipseRadius(x, y, 0.5 * c_.width, 0.5 * c_.height, 0.49 * side, 0.49 * side);
        const double inside = softInside(r, 0.03);
        if (inside == 0) return 0;
        // Vessels run where the winding field crosses zero.
        const double v = std::abs(rows.values[1][x]);
        const double vessel = v < kVesselWidth ? 1 - v / kVesselWidth : 0;
        const double level = 0.55 + 0.12 * rows.values[0][x] - 0.25 * vessel * vessel;
        return inside * (level * top_ + sigma_ * noise.normal());
    }

private:
    static constexpr double kVesselWidth = 0.06;
    double sigma_;
    Field shade_{21, {{512, 1.0}, {128, 0.5}, {32, 0.1}}};
    Field vessels_{22, {{256, 1.0}, {64, 0.45}, {16, 0.08}}};
};

// MR slice (MrLike).
class MrPicture : public Picture {
public:
    explicit MrPicture(const PictureSpec &c)
        : Picture(c),
          scale_(byPrecision(c.precision, 255, 4095, 8191)),
          sigma_(byPrecision(c.precision, 1.0, 4.0, 8.0)) {}
    std::vector<const Field *> fields() const override { return {&bias_, &tissue_, &detail_}; }
    double sample(const Rows &rows, size_t, int x, int y, Noise &noise) const override {
        const double r = ellipseRadius(x, y, 0.5 * c_.width, 0.52 * c_.height, 0.38 * c_.width,
                                       0.44 * c_.height);
        const double inside = softInside(r, 0.04);
        // A magnitude image: the background is the size of complex noise.
        const double re = noise.normal(), im = noise.normal();
        const double background = sigma_ * std::sqrt(re * re + im * im);
        if (inside == 0) return background;
        // Tissue classes from a thresholded field (fluid, grey and white
        // matter), a brighter rim and fine texture, under a smooth bias.
        const double t = rows.values[1][x];
        const double tissue = t < -0.35 ? 0.32 : t < 0.1 ? 0.22 : 0.17;
        const double rim = r > 0.93 ? 0.1 : 0;
        const double level =
            (tissue + rim + 0.005 * rows.values[2][x]) * (1 + 0.25 * rows.values[0][x]);
        return inside * (level * scale_ + sigma_ * re) + (1 - inside) * background;
    }

private:
    // MR data uses only part of a 16-bit range: the picture at 16 bits is
    // the one of 12 bits with twice the levels.
    double scale_;
    double sigma_;
    Field bias_{31, {{1024, 1.0}}};
    Field tissue_{32, {{256, 1.0}, {64, 0.5}, {16, 0.15}}};
    Field detail_{33, {{8, 1.0}, {4, 0.7}, {2, 0.5}}};
};

// Photograph, clean (Photo) or noisy (NoisyPhoto).
class PhotoPicture : public Picture {
public:
    explicit PhotoPicture(const PictureSpec &c)
        : Picture(c),
          sigma_(c.content == Content::NoisyPhoto ? byPrecision(c.precision, 28.0, 448.0, 7168.0)
                                                  : byPrecision(c.precision, 4.0, 64.0, 1024.0)) {}
    std::vector<const Field *> fields() const override {
        return {&shade_, &objects_, &texture_, &tint_};
    }
    double sample(const Rows &rows, size_t k, int x, int, Noise &noise) const override {
        // The object a sample belongs to: a band of the objects field.
        const int object = std::clamp(static_cast<int>((rows.values[1][x] + 1) * 3.5), 0, 6);
        const double texture = kTextureAmount[object] * rows.values[2][x];
        double level = kObjectLevel[object] + 0.12 * rows.values[0][x] + texture;
        double sigma = sigma_;
        if (k > 0) {
            const double tint = kTint[object][k % 3] + 0.04 * rows.values[3][x];
            if (c_.hFirst > 1) {
                // Chroma: the tint and a trace of the texture around grey.
                level = 0.5 + tint + 0.45 * texture;
                sigma *= 0.7;
            } else {
                level += tint;
            }
        }
        return level * top_ + sigma * noise.normal();
    }

protected:
    static constexpr double kObjectLevel[7] = {0.1, 0.28, 0.45, 0.55, 0.68, 0.8, 0.92};
    static constexpr double kTextureAmount[7] = {0.09, 0.36, 0.18, 0.4, 0.09, 0.29, 0.11};
    static constexpr double kTint[7][3] = {{0, 0.02, -0.03},  {0, -0.05, 0.06}, {0, 0.04, 0.02},
                                           {0, -0.03, -0.06}, {0, 0.06, 0.01},  {0, 0.01, 0.05},
                                           {0, -0.02, -0.01}};
    double sigma_;
    Field shade_{41, {{1024, 1.0}, {512, 0.6}, {256, 0.35}}};
    Field objects_{42, {{512, 1.0}, {128, 0.4}, {32, 0.12}, {8, 0.03}}};
    Field texture_{43, {{32, 0.5}, {16, 0.5}, {8, 0.5}, {4, 0.45}, {2, 0.4}, {1, 0.3}}};
    Field tint_{44, {{256, 1.0}}};
};

// A photograph's ground under a sky (Landscape).
class LandscapePicture : public PhotoPicture {
public:
    using PhotoPicture::PhotoPicture;
    double sample(const Rows &rows, size_t k, int x, int y, Noise &noise) const override {
        if (y >= c_.height / 3) return PhotoPicture::sample(rows, k, x, y, noise);
        const double level = 0.8 - 0.25 * y / c_.height + 0.04 * rows.values[0][x] +
                             (k > 0 ? 0.03 * static_cast<double>(k) : 0.0);
        return level * top_ + 0.3 * sigma_ * noise.normal();
    }
};

}  // namespace detail

// The picture of a case, with every component at its own sampling.
inline zirconv_test::LosslessImage losslessPicture(const PictureSpec &c) {
    zirconv_test::LosslessImage image =
        zirconv_test::LosslessImage::blank(c.width, c.height, c.precision, c.components, c.hFirst);
    if (c.content == Content::Natural || c.content == Content::Noisy ||
        c.content == Content::CtLike) {
        detail::legacyPicture(c, image);
        return image;
    }
    std::unique_ptr<detail::Picture> picture;
    switch (c.content) {
        case Content::Flat:
            picture = std::make_unique<detail::FlatPicture>(c);
            break;
        case Content::XaLike:
            picture = std::make_unique<detail::XaPicture>(c);
            break;
        case Content::MrLike:
            picture = std::make_unique<detail::MrPicture>(c);
            break;
        case Content::Landscape:
            picture = std::make_unique<detail::LandscapePicture>(c);
            break;
        default:
            picture = std::make_unique<detail::PhotoPicture>(c);
            break;
    }
    const std::vector<const detail::Field *> fields = picture->fields();
    detail::Rows rows(c.width, static_cast<int>(fields.size()));
    std::vector<detail::Noise> noise;
    for (size_t k = 0; k < image.components.size(); ++k)
        noise.emplace_back(static_cast<uint32_t>(1000 + 77 * k + static_cast<int>(c.content)));
    for (int y = 0; y < c.height; ++y) {
        rows.fill(fields, y);
        for (size_t k = 0; k < image.components.size(); ++k) {
            zirconv_test::LosslessPlane &plane = image.components[k];
            for (int x = 0; x < plane.width; ++x) {
                // Planes narrower than the image sample it at their own pitch.
                const int imageX = static_cast<int>(static_cast<long>(x) * c.width / plane.width);
                const long rounded = std::lround(picture->sample(rows, k, imageX, y, noise[k]));
                plane.at(x, y) =
                    static_cast<uint16_t>(std::clamp<long>(rounded, 0, image.maxSample()));
            }
        }
    }
    return image;
}

}  // namespace zirconv_bench
