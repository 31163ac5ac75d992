/*
 * Builds zeroed sample planes and derives each plane's width from the frame width and the largest
 * horizontal factor among the components.
 */
#include "support/lossless_image.h"

#include <algorithm>
#include <stdexcept>

namespace zirconv_test {

LosslessImage LosslessImage::blank(int width, int height, int precision, int componentCount,
                                   int hFirst) {
    if (width < 1 || height < 1 || componentCount < 1) {
        throw std::invalid_argument("image needs a size and components");
    }
    LosslessImage image;
    image.width = width;
    image.height = height;
    image.precision = precision;
    image.components.resize(static_cast<size_t>(componentCount));
    for (int i = 0; i < componentCount; ++i) {
        image.components[i].id = i + 1;
        image.components[i].h = i == 0 ? hFirst : 1;
    }
    // A second loop, because planeWidth reads every component's h through maxH; sizing a plane
    // before all factors are set could use the wrong maximum.
    for (size_t i = 0; i < image.components.size(); ++i) {
        LosslessPlane &plane = image.components[i];
        plane.width = image.planeWidth(i);
        plane.height = height;
        plane.samples.assign(static_cast<size_t>(plane.width) * height, 0);
    }
    return image;
}

int LosslessImage::maxH() const {
    // Starting at 1 keeps the divisor in planeWidth above zero.
    int result = 1;
    for (const LosslessPlane &plane : components) result = std::max(result, plane.h);
    return result;
}

int LosslessImage::planeWidth(size_t i) const {
    int hMax = maxH();
    // Rounds up: width 5 with h 1 and hMax 2 gives 6 / 2 = 3.
    return (width * components.at(i).h + hMax - 1) / hMax;
}

}  // namespace zirconv_test
