#include "xls/XLSColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/Color.h"
#include "runtime/Exceptions.h"

namespace plova::xls {

namespace {

constexpr std::uint32_t rgb(std::uint32_t rrggbb) {
  // Tables below are written RRGGBB as people read them; the stored form has red in the low byte.
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

// The default palette. Half-intensity channels are 0x7F, as the spreadsheet application's own BIFF8
// default palette has them.
constexpr std::array<std::uint32_t, 64> kDefaultPalette = {
    rgb(0x000000), rgb(0xFFFFFF), rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF), rgb(0xFFFF00), rgb(0xFF00FF), rgb(0x00FFFF),
    rgb(0x000000), rgb(0xFFFFFF), rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF), rgb(0xFFFF00), rgb(0xFF00FF), rgb(0x00FFFF),
    rgb(0x7F0000), rgb(0x007F00), rgb(0x00007F), rgb(0x7F7F00), rgb(0x7F007F), rgb(0x007F7F), rgb(0xC0C0C0), rgb(0x7F7F7F),
    rgb(0x9999FF), rgb(0x993366), rgb(0xFFFFCC), rgb(0xCCFFFF), rgb(0x660066), rgb(0xFF7F7F), rgb(0x0066CC), rgb(0xCCCCFF),
    rgb(0x00007F), rgb(0xFF00FF), rgb(0xFFFF00), rgb(0x00FFFF), rgb(0x7F007F), rgb(0x7F0000), rgb(0x007F7F), rgb(0x0000FF),
    rgb(0x00CCFF), rgb(0xCCFFFF), rgb(0xCCFFCC), rgb(0xFFFF99), rgb(0x99CCFF), rgb(0xFF99CC), rgb(0xCC99FF), rgb(0xFFCC99),
    rgb(0x3366FF), rgb(0x33CCCC), rgb(0x99CC00), rgb(0xFFCC00), rgb(0xFF9900), rgb(0xFF6600), rgb(0x666699), rgb(0x969696),
    rgb(0x003366), rgb(0x339966), rgb(0x003300), rgb(0x333300), rgb(0x993300), rgb(0x993366), rgb(0x333399), rgb(0x333333),
};

std::uint32_t systemRGB(rt::TColor systemColor) {
  return static_cast<std::uint32_t>(rt::ColorToRGB(systemColor)) & 0xFFFFFF;
}

void checkColor(std::uint8_t type, double tint) {
  if (type > ctRGB) throw rt::Exception("Invalid ColorType value");
  if (!(tint >= -1.0 && tint <= 1.0)) throw rt::Exception("Invalid TintAndShade value");
}

// Integer RGB <-> HLS conversion on the 240-step scale (HLSMAX 240, RGBMAX 255), the classic conversion
// the spreadsheet application's colour tints are defined on.
constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

struct Hls {
  int h, l, s;
};

Hls toHls(int r, int g, int b) {
  const int cMax = std::max({r, g, b});
  const int cMin = std::min({r, g, b});
  Hls o{};
  o.l = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  if (cMax == cMin) {
    o.s = 0;
    o.h = kUndefinedHue;
    return o;
  }
  const int sum = cMax + cMin;
  const int diff = cMax - cMin;
  if (o.l <= kHlsMax / 2)
    o.s = (diff * kHlsMax + sum / 2) / sum;
  else
    o.s = (diff * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
  const int rd = ((cMax - r) * (kHlsMax / 6) + diff / 2) / diff;
  const int gd = ((cMax - g) * (kHlsMax / 6) + diff / 2) / diff;
  const int bd = ((cMax - b) * (kHlsMax / 6) + diff / 2) / diff;
  if (r == cMax)
    o.h = bd - gd;
  else if (g == cMax)
    o.h = kHlsMax / 3 + rd - bd;
  else
    o.h = 2 * kHlsMax / 3 + gd - rd;
  if (o.h < 0) o.h += kHlsMax;
  if (o.h > kHlsMax) o.h -= kHlsMax;
  return o;
}

int hueToRgb(int n1, int n2, int hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
  return n1;
}

std::uint32_t fromHls(const Hls& c) {
  int r, g, b;
  if (c.s == 0) {
    r = g = b = c.l * kRgbMax / kHlsMax;
  } else {
    int m2;
    if (c.l <= kHlsMax / 2)
      m2 = (c.l * (kHlsMax + c.s) + kHlsMax / 2) / kHlsMax;
    else
      m2 = c.l + c.s - (c.l * c.s + kHlsMax / 2) / kHlsMax;
    const int m1 = 2 * c.l - m2;
    r = (hueToRgb(m1, m2, c.h + kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
    g = (hueToRgb(m1, m2, c.h) * kRgbMax + kHlsMax / 2) / kHlsMax;
    b = (hueToRgb(m1, m2, c.h - kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
  }
  auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, kRgbMax)); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}

}  // namespace

// ---- TXLSStyleColor ---------------------------------------------------------------------------------

void TXLSStyleColor::Assign(std::uint8_t colorType, std::uint32_t value, double tintAndShade) {
  checkColor(colorType, tintAndShade);
  m_type = colorType;
  m_value = value;
  m_tint = tintAndShade;
}

void TXLSStyleColor::SetTintAndShade(double tintAndShade) {
  checkColor(m_type, tintAndShade);
  m_tint = tintAndShade;
}

std::uint32_t TXLSStyleColor::HashCode() const {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof m_tint);
  double t = m_tint == 0.0 ? 0.0 : m_tint;  // -0.0 equals 0.0, so it must hash the same
  std::memcpy(&bits, &t, sizeof bits);
  std::uint32_t h = m_type;
  h = h * 33u + m_value;
  h = h * 33u + static_cast<std::uint32_t>(bits ^ (bits >> 32));
  return h;
}

// ---- TXLSThemeColors -------------------------------------------------------------------------------

TXLSThemeColors::TXLSThemeColors()
    : m_colors{0, 0, rgb(0xEEECE1), rgb(0x1F497D), rgb(0x4F81BD), rgb(0xC0504D),
               rgb(0x9BBB59), rgb(0x8064A2), rgb(0x4BACC6), rgb(0xF79646), rgb(0x0000FF), rgb(0x800080)} {}

std::uint32_t TXLSThemeColors::Color(std::uint32_t slot) const {
  if (slot == 0) return systemRGB(rt::clWindow);
  if (slot == 1) return systemRGB(rt::clWindowText);
  if (slot < m_colors.size()) return m_colors[slot];
  return 0;
}

// ---- TXLSColorManager ------------------------------------------------------------------------------

TXLSColorManager::TXLSColorManager() { ResetPalette(); }

void TXLSColorManager::ResetPalette() {
  m_slots = kDefaultPalette;
  m_modified = false;
}

std::uint32_t TXLSColorManager::Slot(int slot) const {
  return slot >= 0 && slot < 64 ? m_slots[static_cast<std::size_t>(slot)] : 0;
}

std::uint32_t TXLSColorManager::RGBOf(const TXLSStyleColor& color) const {
  std::uint32_t base = 0;
  const std::uint32_t v = color.Value();
  switch (color.ColorType()) {
    case ctIndexed:
      if (v >= 8 && v <= 63)
        base = m_slots[v];
      else if (v >= 1 && v <= 7)
        base = m_slots[v + 7];
      break;
    case ctTheme:
      base = m_theme.Color(v);
      break;
    default:
      base = v & 0xFFFFFF;
      break;
  }
  return ApplyTint(base, color.TintAndShade());
}

int TXLSColorManager::NearestColor(std::uint32_t rgbValue) const {
  const int r = rgbValue & 0xFF, g = (rgbValue >> 8) & 0xFF, b = (rgbValue >> 16) & 0xFF;
  int best = 768;
  int result = 0;
  for (int slot = 8; slot < 64; ++slot) {
    const std::uint32_t p = m_slots[static_cast<std::size_t>(slot)];
    const int d = std::abs(r - static_cast<int>(p & 0xFF)) + std::abs(g - static_cast<int>((p >> 8) & 0xFF)) +
                  std::abs(b - static_cast<int>((p >> 16) & 0xFF));
    if (d < best) {
      best = d;
      result = slot - 7;
      if (d == 0) break;
    }
  }
  return result;
}

std::uint32_t TXLSColorManager::PaletteIndexOf(const TXLSStyleColor& color) const {
  if (color.ColorType() == ctIndexed && color.TintAndShade() == 0.0) return color.Value();
  return static_cast<std::uint32_t>(NearestColor(RGBOf(color)) + 7);
}

void TXLSColorManager::SetPaletteColor(int n, std::uint32_t rgbValue) {
  if (n < 1 || n > 56) throw rt::Exception("Invalid color index value! (" + std::to_string(n) + ")");
  const std::uint32_t v = rgbValue & 0xFFFFFF;
  std::uint32_t& slot = m_slots[static_cast<std::size_t>(n + 7)];
  if (slot != v) {
    slot = v;
    m_modified = true;
  }
}

std::uint32_t TXLSColorManager::ColorIndexColor(int n) const {
  if (n >= 1 && n <= 56) return m_slots[static_cast<std::size_t>(n + 7)];
  if (n == 0) return m_slots[0];
  if (n == -4105 || n == -4112) return systemRGB(rt::clWindowText);
  if (n == 80) return systemRGB(rt::clInfoBk);
  return 0;
}

int TXLSColorManager::ColorIndexOf(const TXLSStyleColor& color, TXLSColorUse use) const {
  if (color.ColorType() != ctIndexed) return NearestColor(RGBOf(color));
  const std::uint32_t v = color.Value();
  if (v >= 8 && v <= 63) return static_cast<int>(v) - 7;
  if (v == 0) return -4142;
  switch (use) {
    case TXLSColorUse::Font:
      if (v == xlsColorAutoFont) return -4105;
      break;
    case TXLSColorUse::Line:
      if (v == xlsColorAutoLine) return -4105;
      break;
    case TXLSColorUse::Fill:
      if (v == xlsColorAutoLine || v == xlsColorAutoFillBack) return -4105;
      break;
  }
  return static_cast<int>(v);
}

std::uint32_t TXLSColorManager::ApplyTint(std::uint32_t rgbValue, double tint) {
  if (tint == 0.0) return rgbValue;
  Hls c = toHls(rgbValue & 0xFF, (rgbValue >> 8) & 0xFF, (rgbValue >> 16) & 0xFF);
  double l;
  if (tint < 0)
    l = c.l * (1.0 + tint);
  else
    l = std::min(c.l * (1.0 - tint) + kHlsMax - kHlsMax * (1.0 - tint), static_cast<double>(kHlsMax));
  c.l = static_cast<int>(std::nearbyint(l));
  return fromHls(c);
}

}  // namespace plova::xls
