// The PC keyboard's code table.
#include "keys/pc_keys.h"

#include <array>

namespace {

constexpr std::uint8_t extended_lead = 0;
constexpr std::uint8_t separate_block_lead = 224;

enum class Lead : std::uint8_t {
    zero,          // F1-F10, Shift+Tab
    always_224,    // F11, F12
    cursor_block,  // 224 on the separate block unless Alt is held, else 0
};

struct PcKeyRow {
    std::uint8_t plain, shift, ctrl, alt;
    Lead lead;
};

// In the order of PcKey.
constexpr std::array<PcKeyRow, 23> pc_keys{{
    {59, 84, 94, 104, Lead::zero},
    {60, 85, 95, 105, Lead::zero},
    {61, 86, 96, 106, Lead::zero},
    {62, 87, 97, 107, Lead::zero},
    {63, 88, 98, 108, Lead::zero},
    {64, 89, 99, 109, Lead::zero},
    {65, 90, 100, 110, Lead::zero},
    {66, 91, 101, 111, Lead::zero},
    {67, 92, 102, 112, Lead::zero},
    {68, 93, 103, 113, Lead::zero},
    {133, 135, 137, 139, Lead::always_224},
    {134, 136, 138, 140, Lead::always_224},
    // Shift does not change the codes of the cursor block.
    {71, 71, 119, 151, Lead::cursor_block},
    {72, 72, 141, 152, Lead::cursor_block},
    {73, 73, 132, 153, Lead::cursor_block},
    {75, 75, 115, 155, Lead::cursor_block},
    {77, 77, 116, 157, Lead::cursor_block},
    {79, 79, 117, 159, Lead::cursor_block},
    {80, 80, 145, 160, Lead::cursor_block},
    {81, 81, 118, 161, Lead::cursor_block},
    {82, 82, 146, 162, Lead::cursor_block},
    {83, 83, 147, 163, Lead::cursor_block},
    {15, 15, 15, 15, Lead::zero},
}};
static_assert(pc_keys.size() == static_cast<std::size_t>(PcKey::back_tab) + 1);

// Main block scan codes whose Alt code is not the scan code itself: the
// digit row (1 to 0, -, =) and Tab.
constexpr std::uint8_t scan_digit_1 = 0x02;
constexpr std::uint8_t scan_equals = 0x0D;
constexpr std::uint8_t scan_tab = 0x0F;
constexpr std::uint8_t alt_digit_1 = 120;
constexpr std::uint8_t alt_tab = 165;

}  // namespace

PcModifier strongest_modifier(bool shift, bool ctrl, bool alt) {
    if (alt) return PcModifier::alt;
    if (ctrl) return PcModifier::ctrl;
    if (shift) return PcModifier::shift;
    return PcModifier::none;
}

KeyCodes pc_codes(PcKey key, PcModifier modifier, bool on_keypad) {
    const PcKeyRow& row = pc_keys[static_cast<std::size_t>(key)];
    std::uint8_t second = row.plain;
    if (modifier == PcModifier::shift) second = row.shift;
    if (modifier == PcModifier::ctrl) second = row.ctrl;
    if (modifier == PcModifier::alt) second = row.alt;
    const bool lead_224 = row.lead == Lead::always_224 ||
                          (row.lead == Lead::cursor_block && !on_keypad && modifier != PcModifier::alt);
    return {lead_224 ? separate_block_lead : extended_lead, second};
}

KeyCodes pc_alt_codes(std::uint8_t scan_code) {
    if (scan_code >= scan_digit_1 && scan_code <= scan_equals)
        return {extended_lead, static_cast<std::uint8_t>(alt_digit_1 + scan_code - scan_digit_1)};
    if (scan_code == scan_tab) return {extended_lead, alt_tab};
    return {extended_lead, scan_code};
}
