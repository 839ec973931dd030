// RK encoding: the 30-bit compressed number form of the RK and MULRK cell records (BIFF8).
#pragma once

#include <cstdint>
#include <optional>

namespace plova::xls {

/// The RK value of @p x, or nothing when x has no exact RK form (then the cell is written as NUMBER).
/// In the 32-bit value bit 0 marks a value divided by 100 and bit 1 an integer. The rules, first match wins:
/// an integer in -2^29 .. 2^29-1; x * 100 an integer in that range whose quotient by 100 gives back x;
/// x whose IEEE pattern has its low 34 bits clear; x * 100 with that property.
std::optional<uint32_t> EncodeRK(double x);

/// The number an RK value stands for.
double DecodeRK(uint32_t rk);

} // namespace plova::xls
