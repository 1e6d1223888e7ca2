// TNalTestWriter: builds NAL units bit by bit for the parser tests (Exp-Golomb codes, the
// stop bit and the emulation-prevention bytes), so that a test can make the parameter sets and
// slice headers that no encoder at hand produces.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

class TNalTestWriter {
public:
    void U(std::uint64_t Value, int Bits) {
        for (int i = Bits - 1; i >= 0; --i)
            bits_.push_back(static_cast<std::uint8_t>((Value >> i) & 1));
    }
    void UE(std::uint32_t Value) {
        const std::uint64_t code = std::uint64_t{Value} + 1;
        int length = 0;
        while ((code >> length) > 1)
            ++length;
        U(0, length);
        U(code, length + 1);
    }
    void SE(std::int32_t Value) {
        UE(Value > 0 ? static_cast<std::uint32_t>(2 * Value - 1) : static_cast<std::uint32_t>(-2 * Value));
    }

    // The unit with a three-byte start code, the given header bytes, the payload and its stop bit.
    QByteArray Nal(std::uint8_t Header) const { return Nal(QByteArray(1, static_cast<char>(Header))); }
    QByteArray Nal(const QByteArray& Header) const {
        std::vector<std::uint8_t> bits = bits_;
        bits.push_back(1);
        while (bits.size() % 8 != 0)
            bits.push_back(0);
        QByteArray out("\x00\x00\x01", 3);
        out += Header;
        int zeros = 0;
        for (std::size_t i = 0; i < bits.size(); i += 8) {
            std::uint8_t byte = 0;
            for (std::size_t b = 0; b < 8; ++b)
                byte = static_cast<std::uint8_t>((byte << 1) | bits[i + b]);
            if (zeros >= 2 && byte <= 3) {
                out += '\x03';
                zeros = 0;
            }
            out += static_cast<char>(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<std::uint8_t> bits_;
};
