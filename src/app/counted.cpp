#include "app/counted.hpp"

namespace nimbrel::app {

std::string GroupedNumber(int64_t number) {
    // Digits of the magnitude in unsigned arithmetic: the most negative value has no positive twin.
    const bool negative = number < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    std::string reversed;
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0) reversed += ',';
        reversed += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude > 0);
    if (negative) reversed += '-';
    return {reversed.rbegin(), reversed.rend()};
}

std::string Counted(int64_t number, std::string_view one, std::string_view many) {
    return GroupedNumber(number) + " " + std::string(number == 1 ? one : many);
}

}  // namespace nimbrel::app
