// The polygon-span family: 256 instances, one per mode number.
#include "gpu/gpu_raster.h"

#include <array>
#include <utility>

namespace {

template <size_t... I> constexpr auto polyDrivers(std::index_sequence<I...>) {
    return std::array<GpuRasterFn, sizeof...(I)>{gpuPolySpanFn_Ex<int(I)>...};
}
} // namespace

const std::array<GpuRasterFn, 256> gpuPolySpanDrivers =
    polyDrivers(std::make_index_sequence<256>());
