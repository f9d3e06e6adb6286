#pragma once
// The hash behind the layer's tables of dictionary keys and of the binary
// writer's pooled objects. Internal to the property-list layer.
//
// The keys come from the phone (the paths it asks for, the names it uploads)
// and from backup files, so a hash anyone can compute lets keys be chosen
// to share one slot of a table and turn each lookup into a walk of all the
// keys before it. SipHash-2-4 under a key drawn from the kernel once per
// process gives keys no one outside the process can aim at a slot.
#include <cstdint>
#include <string_view>

namespace plist::keyhash {

// SipHash-2-4 of `bytes` under the 128-bit key (k0, k1), k0 holding its
// first eight bytes read as a little-endian number.
uint64_t SipHash24(uint64_t k0, uint64_t k1, std::string_view bytes);

// SipHash-2-4 of `bytes` under the process's key, drawn at first use.
uint64_t Hash(std::string_view bytes);

} // namespace plist::keyhash
