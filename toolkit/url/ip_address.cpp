#include "ip_address.h"

#include "code_points.h"

namespace tk::url::detail {

namespace {

struct IPv4Number {
    uint64_t value;
    bool validation_error;
};

// Values past this are out of range for every caller; keeping them here avoids overflow.
constexpr uint64_t saturation = uint64_t { 1 } << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<IPv4Number> parse_ipv4_number(std::string_view input)
{
    // 1. If input is the empty string, then return failure.
    if (input.empty())
        return std::nullopt;
    // 2. Let validationError be false.
    bool validation_error = false;
    // 3. Let R be 10.
    int R = 10;
    // 4. If input contains at least two code points and the first two code points are either
    //    "0X" or "0x", then: set validationError to true, remove the first two code points from
    //    input, and set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        validation_error = true;
        input.remove_prefix(2);
        R = 16;
    }
    // 5. Otherwise, if input contains at least two code points and the first code point is
    //    U+0030 (0), then: set validationError to true, remove the first code point from input,
    //    and set R to 8.
    else if (input.size() >= 2 && input[0] == '0') {
        validation_error = true;
        input.remove_prefix(1);
        R = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    if (input.empty())
        return IPv4Number { 0, true };
    // 7. If input contains a code point that is not a radix-R digit, then return failure.
    // 8. Let output be the mathematical integer value that is represented by input in radix-R
    //    notation, using ASCII hex digits for digits with values 0 through 15.
    uint64_t output = 0;
    for (char c : input) {
        int digit = hex_value(c);
        if (digit < 0 || digit >= R)
            return std::nullopt;
        if (output < saturation)
            output = output * static_cast<uint64_t>(R) + static_cast<uint64_t>(digit);
    }
    // 9. Return (output, validationError).
    return IPv4Number { output, validation_error };
}

// Strictly splits on '.', as https://infra.spec.whatwg.org/#strictly-split.
template<typename F>
void for_each_part(std::string_view input, F&& f)
{
    std::size_t start = 0;
    while (true) {
        std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            f(input.substr(start));
            return;
        }
        f(input.substr(start, dot - start));
        start = dot + 1;
    }
}

} // namespace

bool ends_in_a_number(std::string_view input)
{
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: if parts's size is 1, return false;
    //    remove the last item from parts.
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
        if (input.empty())
            return false;
    } else if (input.empty()) {
        return false;
    }
    // 3. Let last be the last item in parts.
    std::string_view last = input;
    if (auto dot = input.rfind('.'); dot != std::string_view::npos)
        last = input.substr(dot + 1);
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    if (!last.empty()) {
        bool digits = true;
        for (char c : last)
            digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
        if (digits)
            return true;
    }
    // 5. If parsing last as an IPv4 number does not return failure, then return true.
    // 6. Return false.
    return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view input, const Validation& validation)
{
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: IPv4-empty-part validation error;
    //    if parts's size is greater than 1, then remove the last item from parts.
    if (!input.empty() && input.back() == '.') {
        validation("IPv4-empty-part");
        input.remove_suffix(1);
    } else if (input.empty()) {
        validation("IPv4-empty-part");
    }
    std::size_t size = 1;
    for (char c : input)
        size += c == '.' ? 1 : 0;
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
    if (size > 4) {
        validation("IPv4-too-many-parts");
        return std::nullopt;
    }
    // 4. Let numbers be an empty list.
    std::array<uint64_t, 4> numbers {};
    std::size_t count = 0;
    bool failed = false;
    // 5. For each part of parts:
    for_each_part(input, [&](std::string_view part) {
        if (failed)
            return;
        // 1. Let result be the result of parsing part.
        auto result = parse_ipv4_number(part);
        // 2. If result is failure, IPv4-non-numeric-part validation error, return failure.
        if (!result) {
            validation("IPv4-non-numeric-part");
            failed = true;
            return;
        }
        // 3. If result[1] is true, IPv4-non-decimal-part validation error.
        if (result->validation_error)
            validation("IPv4-non-decimal-part");
        // 4. Append result[0] to numbers.
        numbers[count++] = result->value;
    });
    if (failed)
        return std::nullopt;
    // 6. If any item in numbers is greater than 255, IPv4-out-of-range-part validation error.
    for (std::size_t i = 0; i < count; ++i) {
        if (numbers[i] > 255) {
            validation("IPv4-out-of-range-part");
            break;
        }
    }
    // 7. If any but the last item in numbers is greater than 255, then return failure.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size),
    //    then return failure.
    if (numbers[count - 1] >= (uint64_t { 1 } << (8 * (5 - count))))
        return std::nullopt;
    // 9. Let ipv4 be the last item in numbers.
    uint64_t ipv4 = numbers[count - 1];
    // 10. Remove the last item from numbers.
    // 11. Let counter be 0.
    // 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter); increment counter by 1.
    for (std::size_t counter = 0; counter + 1 < count; ++counter)
        ipv4 += numbers[counter] << (8 * (3 - counter));
    // 13. Return ipv4.
    return static_cast<uint32_t>(ipv4);
}

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input, const Validation& validation)
{
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    std::array<uint16_t, 8> address {};
    // 2. Let pieceIndex be 0.
    int piece_index = 0;
    // 3. Let compress be null.
    int compress = -1;
    // 4. Let pointer be a pointer for input.
    std::size_t pointer = 0;
    auto c
        = [&]() -> char32_t { return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : 0x110000; };
    constexpr char32_t eof = 0x110000;
    auto remaining_starts_with = [&](char ch) { return pointer + 1 < input.size() && input[pointer + 1] == ch; };

    // 5. If c is U+003A (:), then:
    if (c() == ':') {
        // 1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation
        //    error, return failure.
        if (!remaining_starts_with(':')) {
            validation("IPv6-invalid-compression");
            return std::nullopt;
        }
        // 2. Increase pointer by 2.
        pointer += 2;
        // 3. Increase pieceIndex by 1 and then set compress to pieceIndex.
        compress = ++piece_index;
    }
    // 6. While c is not the EOF code point:
    while (c() != eof) {
        // 1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
        if (piece_index == 8) {
            validation("IPv6-too-many-pieces");
            return std::nullopt;
        }
        // 2. If c is U+003A (:), then:
        if (c() == ':') {
            // 1. If compress is non-null, IPv6-multiple-compression validation error, return failure.
            if (compress != -1) {
                validation("IPv6-multiple-compression");
                return std::nullopt;
            }
            // 2. Increase pointer and pieceIndex by 1, set compress to pieceIndex, and then continue.
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        // 3. Let value and length be 0.
        uint32_t value = 0;
        std::size_t length = 0;
        // 4. While length is less than 4 and c is an ASCII hex digit, set value to value × 0x10 +
        //    c interpreted as hexadecimal number, and increase pointer and length by 1.
        while (length < 4 && is_ascii_hex_digit(c())) {
            value = value * 0x10 + static_cast<uint32_t>(hex_value(static_cast<char>(c())));
            ++pointer;
            ++length;
        }
        // 5. If c is U+002E (.), then:
        if (c() == '.') {
            // 1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return failure.
            if (length == 0) {
                validation("IPv4-in-IPv6-invalid-code-point");
                return std::nullopt;
            }
            // 2. Decrease pointer by length.
            pointer -= length;
            // 3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation error,
            //    return failure.
            if (piece_index > 6) {
                validation("IPv4-in-IPv6-too-many-pieces");
                return std::nullopt;
            }
            // 4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 5. While c is not the EOF code point:
            while (c() != eof) {
                // 1. Let ipv4Piece be null.
                int ipv4_piece = -1;
                // 2. If numbersSeen is greater than 0, then: if c is a U+002E (.) and numbersSeen
                //    is less than 4, then increase pointer by 1; otherwise, IPv4-in-IPv6-invalid-
                //    code-point validation error, return failure.
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        validation("IPv4-in-IPv6-invalid-code-point");
                        return std::nullopt;
                    }
                }
                // 3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point validation
                //    error, return failure.
                if (!is_ascii_digit(c())) {
                    validation("IPv4-in-IPv6-invalid-code-point");
                    return std::nullopt;
                }
                // 4. While c is an ASCII digit:
                while (is_ascii_digit(c())) {
                    // 1. Let number be c interpreted as decimal number.
                    int number = static_cast<int>(c() - '0');
                    // 2. If ipv4Piece is null, then set ipv4Piece to number. Otherwise, if
                    //    ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point validation error, return
                    //    failure. Otherwise, set ipv4Piece to ipv4Piece × 10 + number.
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        validation("IPv4-in-IPv6-invalid-code-point");
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    // 3. If ipv4Piece is greater than 255, IPv4-in-IPv6-out-of-range-part
                    //    validation error, return failure.
                    if (ipv4_piece > 255) {
                        validation("IPv4-in-IPv6-out-of-range-part");
                        return std::nullopt;
                    }
                    // 4. Increase pointer by 1.
                    ++pointer;
                }
                // 5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address[static_cast<std::size_t>(piece_index)]
                    = static_cast<uint16_t>(address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
                // 6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            // 6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, return failure.
            if (numbers_seen != 4) {
                validation("IPv4-in-IPv6-too-few-parts");
                return std::nullopt;
            }
            // 7. Break.
            break;
        }
        // 6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the EOF code point,
        //    IPv6-invalid-code-point validation error, return failure.
        if (c() == ':') {
            ++pointer;
            if (c() == eof) {
                validation("IPv6-invalid-code-point");
                return std::nullopt;
            }
        }
        // 7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation error,
        //    return failure.
        else if (c() != eof) {
            validation("IPv6-invalid-code-point");
            return std::nullopt;
        }
        // 8. Set address[pieceIndex] to value.
        address[static_cast<std::size_t>(piece_index)] = static_cast<uint16_t>(value);
        // 9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress != -1) {
        // 1. Let swaps be pieceIndex − compress.
        int swaps = piece_index - compress;
        // 2. Set pieceIndex to 7.
        piece_index = 7;
        // 3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex] with
        //    address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[static_cast<std::size_t>(piece_index)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces validation
    //    error, return failure.
    else if (piece_index != 8) {
        validation("IPv6-too-few-pieces");
        return std::nullopt;
    }
    // 9. Return address.
    return address;
}

void serialize_ipv4(std::string& output, uint32_t address)
{
    // 1. Let output be the empty string.
    // 2. Let n be the value of address.
    // 3. For each i in the range 1 to 4, inclusive: prepend n % 256, serialized, to output; if
    //    i is not 4, then prepend U+002E (.) to output; set n to floor(n / 256).
    // NOTE: Written front to back instead of prepending.
    for (int i = 3; i >= 0; --i) {
        output += std::to_string((address >> (8 * i)) & 0xFF);
        if (i != 0)
            output += '.';
    }
}

void serialize_ipv6(std::string& output, const std::array<uint16_t, 8>& address)
{
    // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of
    //    address's IPv6 pieces that are 0.
    // 3. If there is no sequence of address's IPv6 pieces that are 0 that is longer than 1, then
    //    set compress to null.
    int compress = -1;
    int longest = 1;
    for (int i = 0; i < 8;) {
        if (address[static_cast<std::size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int start = i;
        while (i < 8 && address[static_cast<std::size_t>(i)] == 0)
            ++i;
        if (i - start > longest) {
            longest = i - start;
            compress = start;
        }
    }
    // 4. Let ignore0 be false.
    bool ignore0 = false;
    // 5. For each pieceIndex in the range 0 to 7, inclusive:
    static constexpr char hex[] = "0123456789abcdef";
    for (int piece_index = 0; piece_index < 8; ++piece_index) {
        uint16_t piece = address[static_cast<std::size_t>(piece_index)];
        // 1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        if (ignore0 && piece == 0)
            continue;
        // 2. Otherwise, if ignore0 is true, set ignore0 to false.
        ignore0 = false;
        // 3. If compress is pieceIndex, then: let separator be "::" if pieceIndex is 0, and
        //    U+003A (:) otherwise; append separator to output; set ignore0 to true and continue.
        if (compress == piece_index) {
            output += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // 4. Append address[pieceIndex], represented as the shortest possible lowercase
        //    hexadecimal number, to output.
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                output += hex[digit];
                started = true;
            }
        }
        // 5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7)
            output += ':';
    }
}

} // namespace tk::url::detail
