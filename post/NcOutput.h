#pragma once
// Buffered text output of the NC program writer. Blocks are assembled in a large buffer and
// handed to the stream in big pieces; numbers are formatted with std::to_chars, never with the
// user's locale and never with an exponent (a controller reads "E" as a word of its own). A
// failed write is remembered: once failed, the output stays failed and drops whatever else it
// is given, so the writer can test it now and then instead of after every character. A number
// that is not finite is never written: it is left out and remembered (NotFinite), so the writer
// can refuse the program.

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

class NcOutput {
public:
    NcOutput();
    NcOutput(const NcOutput&) = delete;
    NcOutput& operator=(const NcOutput&) = delete;

    // Starts writing to f (not owned); the buffer is emptied, the failure and NotFinite cleared.
    void Attach(FILE* f);
    // Forgets the stream and drops what is still buffered.
    void Detach();

    void Put(char c)
    {
        if (m_used == m_buffer.size())
            Drain();
        m_buffer[m_used++] = c;
    }
    void Put(std::string_view text);
    // A whole number in decimal.
    void PutInt(long long v);
    // The number count / 10^decimals in the general decimal form: no trailing zeros, no
    // decimal point for whole numbers, "0" for zero (never "-0"). count must be a whole number
    // (it comes from a rounding); decimals 0 to 6. Every digit of count is written exactly, at
    // any size: 1e17 with 2 decimals is "1000000000000000".
    void PutScaled(double count, int decimals);
    // v with exactly one decimal (as "%.1f" in the C locale).
    void PutOneDecimal(double v);
    // v in the general decimal form of DoubleToText (at most 15 significant digits), but
    // never with an exponent: 1e-7 is "0.0000001", 2.5e16 is "25000000000000000".
    void PutGeneral(double v);

    // Hands everything buffered to the stream. False when this or an earlier write failed.
    bool Flush();
    bool Failed() const { return m_failed; }
    // True when a number given since Attach was not finite (it was not written).
    bool NotFinite() const { return m_notFinite; }

private:
    // Makes room for at least `need` bytes by handing the buffer to the stream.
    void Reserve(std::size_t need)
    {
        if (m_buffer.size() - m_used < need)
            Drain();
    }
    void Drain();

    FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    bool m_failed = false;
    bool m_notFinite = false;
};
