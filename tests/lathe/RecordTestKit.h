#pragma once
// Helpers of the record-file tests: a scratch folder, byte images, little-endian fields at
// offsets, the program path pointed into the scratch folder, and a file-size limit that makes
// writes fail part-way.

#include "core/Diverse.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh folder under the temporary folder, removed with everything in it at the end.
// The program's path points into it, so the default files lie there.
class ScratchFolder {
public:
    ScratchFolder() : m_dir("klrec") { SetProgramFilePath(m_dir / "KivoLathe"); }
    ~ScratchFolder() { SetProgramFilePath(""); }
    std::string operator/(const std::string& name) const { return m_dir / name; }
    std::string Path() const { return m_dir.path.string(); }

private:
    TempFolder m_dir;
};

// Bytes from..to of a record set to a pattern (byte i = i * step + offset) that differs from
// anything the defaults write, so a reader that rebuilt the record instead of keeping it shows.
template <class T>
void MarkBytes(T& rec, std::size_t from, std::size_t to, unsigned step, unsigned offset)
{
    auto* p = reinterpret_cast<unsigned char*>(&rec);
    for (std::size_t i = from; i < to; ++i) p[i] = static_cast<unsigned char>(i * step + offset);
}

inline Bytes ReadAll(const std::string& path)
{
    Bytes b;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            b.insert(b.end(), buf, buf + n);
        std::fclose(f);
    }
    return b;
}

inline void WriteAll(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(data, 1, size, f), size);
    ASSERT_EQ(std::fclose(f), 0);
}

inline void WriteAll(const std::string& path, const Bytes& b)
{
    WriteAll(path, b.data(), b.size());
}

template <class T>
Bytes BytesOf(const T& rec)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&rec);
    return Bytes(p, p + sizeof(T));
}

inline void PutDouble(Bytes& b, std::size_t at, double v)
{
    std::memcpy(&b[at], &v, 8); // the test machine is little-endian like the files
}
inline double GetDouble(const Bytes& b, std::size_t at)
{
    double v;
    std::memcpy(&v, &b[at], 8);
    return v;
}
inline void PutInt(Bytes& b, std::size_t at, int32_t v)
{
    std::memcpy(&b[at], &v, 4);
}
inline int32_t GetInt(const Bytes& b, std::size_t at)
{
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
inline void PutText(Bytes& b, std::size_t at, const char* text)
{
    std::memcpy(&b[at], text, std::strlen(text) + 1);
}
inline std::string GetText(const Bytes& b, std::size_t at, std::size_t width)
{
    const char* p = reinterpret_cast<const char*>(&b[at]);
    return std::string(p, strnlen(p, width));
}
// Fills a text field completely, so it has no NUL.
inline void FillField(Bytes& b, std::size_t at, std::size_t width, char c = 'x')
{
    std::memset(&b[at], c, width);
}

// An open project-like file holding the bytes, positioned at its start.
inline std::FILE* MemoryFile(const Bytes& b)
{
    std::FILE* f = std::tmpfile();
    if (f) {
        if (!b.empty())
            std::fwrite(b.data(), 1, b.size(), f);
        std::rewind(f);
    }
    return f;
}

// Lengths of truncated copies of a record of the given size: every length when the record is
// small, else every length near the given field borders plus a regular sample.
inline std::vector<std::size_t> TruncatedLengths(std::size_t size, const std::vector<std::size_t>& borders = {})
{
    std::vector<std::size_t> out;
    if (size <= 4096) {
        for (std::size_t n = 0; n < size; ++n)
            out.push_back(n);
        return out;
    }
    for (std::size_t n = 0; n < size; n += 97)
        out.push_back(n);
    for (std::size_t b : borders)
        for (std::size_t n = b > 0 ? b - 1 : 0; n <= b + 1 && n < size; ++n)
            out.push_back(n);
    out.push_back(size - 1);
    return out;
}

// The value of a member of a packed record (gtest's macros bind references, which must not
// point at unaligned members).
template <class T>
T V(T v)
{
    return v;
}

// A project block of another version: block (one record, the next block's bytes appended here)
// read with read is taken silently, with result 1; the file position stands behind it and rec
// holds its bytes.
template <class T>
void ExpectTakenAsAnotherVersion(Bytes block, T& rec, int (*read)(std::FILE*, T&, bool&))
{
    ASSERT_EQ(block.size(), sizeof(T));
    block.resize(sizeof(T) + 5, 0x77);
    std::FILE* f = MemoryFile(block);
    ASSERT_NE(f, nullptr);
    ScriptedUserInterface ui; // a message would fail the test
    bool taken = false;
    EXPECT_EQ(read(f, rec, taken), 1);
    EXPECT_TRUE(taken);
    EXPECT_EQ(std::ftell(f), static_cast<long>(sizeof(T)));
    std::fclose(f);
    EXPECT_EQ(BytesOf(rec), Bytes(block.begin(), block.begin() + sizeof(T)));
}

// A damaged project block (block) is refused with message by both readers and changes nothing:
// read into a copy of the current record (other) says it took nothing and leaves the copy as it
// was, and readCurrent leaves current as it was; both hold before.
template <class T>
void ExpectBlockRefusedByBothReaders(const Bytes& block, ScriptedUserInterface& ui, const std::string& message,
                                     T other, const T& current, const Bytes& before,
                                     int (*read)(std::FILE*, T&, bool&), int (*readCurrent)(std::FILE*))
{
    std::FILE* f = MemoryFile(block);
    ASSERT_NE(f, nullptr);
    ui.ExpectMessage(message);
    bool taken = true;
    EXPECT_EQ(read(f, other, taken), 1);
    EXPECT_FALSE(taken);
    std::rewind(f);
    ui.ExpectMessage(message);
    EXPECT_EQ(readCurrent(f), 1);
    std::fclose(f);
    EXPECT_EQ(BytesOf(current), before);
    EXPECT_EQ(BytesOf(other), before);
}

// A record taken from a project block of another version (block, with the version text at
// offset 4) is saved as the default file (file) with this program's version text, so it loads
// back there with every other byte; the record itself keeps what it was read with.
template <class T>
void ExpectAnotherVersionSavedAsOurs(const Bytes& block, const char* header, T& current, const std::string& file,
                                     int (*readBlock)(std::FILE*), int (*saveDefault)(), int (*loadDefault)(),
                                     void (*reset)())
{
    ScriptedUserInterface ui; // a message would fail the test
    std::FILE* f = MemoryFile(block);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(readBlock(f), 1);
    std::fclose(f);
    ASSERT_EQ(saveDefault(), 0);
    Bytes expected = block;
    PutText(expected, 4, header);
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_EQ(BytesOf(current), block);
    reset();
    EXPECT_EQ(loadDefault(), 0);
    EXPECT_EQ(BytesOf(current), expected);
}
