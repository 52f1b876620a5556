/*
 * Maps body material descriptions to entries of gMaterials, releases counted entries and fills the
 * Direct3D material of a texture slot. R3D_FindMaterial filters by texture numbers and then scores
 * opacity and HSV colours, while R3D_SetupSlotMaterial reads the entry whose index equals the slot
 * number. The use count separates permanent entries, which are negative, from counted ones, which
 * are wiped when their last use goes. The service table at the end gives other code a view of an
 * entry without access to the array.
 */
#include "engine3d/materials.h"

#include <cstdlib>
#include <limits>

#include "engine3d/body_records.h"
#include "engine3d/meshes.h"
#include "engine3d/r3d_device.h"
#include "engine3d/texture_effects.h"
#include "engine3d/texture_slots.h"
#include "graphics2d/services.h"

namespace {

// Lies far above any score the search can compute, so the first qualifying entry replaces it.
constexpr double kNoCandidate = std::numeric_limits<int32_t>::max();

struct Hsv {
    int64_t hue, saturation, value;
};

// An 8-bit channel as a 16.16 fraction: c * 257, that is c | c << 8 for 0..255.
Hsv hsv_of(const int16_t rgb[3])
{
    const Fixed fraction[3] = {rgb[0] * 257, rgb[1] * 257, rgb[2] * 257};
    Fixed hsv[3];
    R3D_RgbToHsv(fraction, hsv);
    return {hsv[0], hsv[1], hsv[2]};
}

int64_t hsv_distance(const Hsv& a, const Hsv& b)
{
    // Dividing by 180 brings hue degrees to the scale of the other terms: 90 degrees apart adds
    // 32768, or 0.5 in 16.16. Value counts double.
    return std::llabs(a.hue - b.hue) / 180 + 2 * std::llabs(a.value - b.value)
        + std::llabs(a.saturation - b.saturation);
}

// The entry's reference names an entry with the texture number.
bool reference_has_texture(int16_t reference, uint16_t texture)
{
    return reference > 0 && reference < kMaterialEntries
        && static_cast<uint16_t>(gMaterials[reference].texture) == texture;
}

// Releases an entry and its references; the depth bounds a cycle that counted entries might form.
void release_entry(int32_t index, int32_t depth)
{
    if (index < 0 || index >= kMaterialEntries || depth > kMaterialEntries)
        return;
    R3DMaterial& entry = gMaterials[index];
    // The references go first because clearing the entry would wipe their indices. They are
    // released on each call, not just at the entry's last use.
    if (entry.reference1 > 0)
        release_entry(entry.reference1, depth + 1);
    if (entry.reference2 > 0)
        release_entry(entry.reference2, depth + 1);
    // Built-in entries hold -1 and free ones 0, so neither is decremented or cleared.
    if (entry.useCount >= 1 && --entry.useCount == 0)
        entry = {};
}

D3DColorValue colour_of(const int16_t rgb[3], float alpha)
{
    return {rgb[0] / 256.0f, rgb[1] / 256.0f, rgb[2] / 256.0f, alpha};
}

} // namespace

int32_t R3D_FindMaterial(BodyMaterialDesc* description)
{
    int16_t* words = description->words;
    // Turns percent transparency into opacity in 1/256: 0 gives 256, 50 gives 128, and 30 gives
    // 179 after truncation.
    const int32_t opacity = (25600 - 256 * words[kMaterialTransparencyWord]) / 100;
    if (opacity != kOpaque)
        words[kMaterialFlagsWord] = static_cast<int16_t>(words[kMaterialFlagsWord] | BMDF_TRANSPARENT);
    const auto texture = static_cast<uint16_t>(words[kMaterialTextureWord]);
    const auto reference1 = static_cast<uint16_t>(words[kMaterialReference1Word]);
    const auto reference2 = static_cast<uint16_t>(words[kMaterialReference2Word]);
    const Hsv ambient = hsv_of(&words[kMaterialAmbientWord]);
    const Hsv diffuse = hsv_of(&words[kMaterialDiffuseWord]);
    const Hsv specular = hsv_of(&words[kMaterialSpecularWord]);

    int32_t best = 0;
    double bestScore = kNoCandidate;
    for (int32_t i = 0; i < kMaterialEntries; ++i) {
        const R3DMaterial& entry = gMaterials[i];
        // A reference is compared by the texture of the entry it points to, not by its index; a
        // description that names no reference accepts entries that have one.
        if (static_cast<uint16_t>(entry.texture) != texture
            || (reference1 && !reference_has_texture(entry.reference1, reference1))
            || (reference2 && !reference_has_texture(entry.reference2, reference2)))
            continue;
        const int64_t a = std::llabs(static_cast<int64_t>(entry.transparency) - opacity);
        const int64_t colours = 2 * hsv_distance(hsv_of(entry.ambient), ambient)
            + 3 * hsv_distance(hsv_of(entry.diffuse), diffuse)
            + hsv_distance(hsv_of(entry.specular), specular);
        // An opacity gap of 128 adds 2.5. The colour sum is 16.16, so the division by 65536
        // removes the scale and the 5 lowers its weight.
        const double score
            = 5.0 * static_cast<double>(a) / 256.0 + static_cast<double>(colours) / (5.0 * 65536.0);
        // The strict comparison lets the lowest index win a tie.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void R3D_ReleaseMaterial(int32_t index)
{
    release_entry(index, 0);
}

void R3D_ClearCountedMaterials()
{
    for (R3DMaterial& entry : gMaterials)
        if (entry.useCount > 0)
            entry = {};
}

int32_t R3D_SetupSlotMaterial(int32_t slot)
{
    if (slot < 0 || slot >= kMaterialEntries || !gTextureSlots[slot].materialBlock)
        return 0;
    const R3DMaterial& m = gMaterials[slot];
    R3DMaterialBlock& block = *gTextureSlots[slot].materialBlock;
    D3DMaterialDesc& desc = block.desc;
    desc = {};
    desc.size = kD3DMaterialSize;
    // An opacity word of 160 gives alpha 0.625; an alpha texture takes the separate alpha word,
    // since its transparency word is just the marker -1.
    float alpha = 1.0f;
    if (m.transparency == kAlphaTexture)
        alpha = m.alpha / 256.0f;
    else if (m.transparency != kOpaque)
        alpha = m.transparency / 256.0f;
    desc.ambient = colour_of(gD3DHardwareDevice ? m.ambient : m.diffuse, alpha);
    desc.specular = colour_of(m.specular, 1.0f);
    desc.diffuse = colour_of(m.diffuse, alpha);
    // Without an explicit power, the mean specular channel sets it: (76, 76, 76) gives 228 / 768 *
    // 100, about 29.7.
    desc.power = m.power ? m.power : (m.specular[0] + m.specular[1] + m.specular[2]) / 768.0f * 100.0f;
    if (m.emissive) {
        const float factor = m.emissive * 0.01f;
        desc.emissive = {m.diffuse[0] / 256.0f * factor, m.diffuse[1] / 256.0f * factor,
            m.diffuse[2] / 256.0f * factor, 0.0f};
    }
    desc.texture = static_cast<uint32_t>(gTextureSlots[slot].textureHandle);
    desc.rampSize = 16;
    // The order matters: the description is set before the handle is fetched into the block, and
    // the first failure stops the chain.
    if (!block.material || gD3D->setMaterial(block.material, &desc) != DD_OK
        || gD3D->getMaterialHandle(block.material, gD3DDevice, &block.handle) != DD_OK)
        return 0;
    return 1;
}

namespace {

bool valid_material(int32_t material)
{
    return material >= 0 && material < kMaterialEntries;
}

R3DMaterialView describe_material(int32_t material)
{
    // An index outside the table reads as an opaque material without companion, reference or
    // flags, so callers need no range check.
    if (!valid_material(material))
        return {kOpaque, 0, 0, 0};
    const R3DMaterial& m = gMaterials[static_cast<size_t>(material)];
    return {m.transparency, m.companion, m.reference1, static_cast<uint16_t>(m.flags)};
}

void mark_companion(int32_t material)
{
    if (valid_material(material))
        gMaterials[static_cast<size_t>(material)].flags |= R3DMF_COMPANION;
}

} // namespace

R3DMaterialServices gR3DMaterials
    = {describe_material, mark_companion, R3D_AnimationFirstFrame, R3D_StartAnimationMovie};
