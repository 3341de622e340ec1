// The polygon-span family: one instance per mode number; dithered numbers
// whose mode does not dither share the plain instance.
#include "gpu/gpu_raster.h"

#include <array>
#include <utility>

namespace {

template <size_t... I> constexpr auto polyDrivers(std::index_sequence<I...>) {
    return std::array<GpuRasterFn, sizeof...(I)>{
        gpuPolySpanFn_Ex<gpu_raster::polyInstance(int(I))>...};
}
} // namespace

const std::array<GpuRasterFn, 512> gpuPolySpanDrivers =
    polyDrivers(std::make_index_sequence<512>());
