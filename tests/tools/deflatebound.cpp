// The two-thread libdeflate bound of a tree, for bench/winrar.py (not a test): reads every regular file below
// a folder into memory first, then deflates all of it with libdeflate at the archiver's level on THREADS
// threads (files above 4 MiB in pieces of 1 MiB, as the archiver cuts them) and prints the seconds the
// compression took, then the bytes in and out. Nothing is stored, read or written while the clock runs.
//
//     deflatebound FOLDER [THREADS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libdeflate.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLevel = 6;
constexpr std::size_t kWholeLimit = 4u << 20;
constexpr std::size_t kPieceSize = 1u << 20;

struct Piece {
    const unsigned char *data;
    std::size_t size;
};

std::vector<std::string> readTree(const std::filesystem::path &root)
{
    std::vector<std::string> contents;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            std::ifstream in(entry.path(), std::ios::binary);
            contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return contents;
}

std::vector<Piece> cut(const std::vector<std::string> &contents)
{
    std::vector<Piece> pieces;
    for (const std::string &content : contents) {
        const auto *data = reinterpret_cast<const unsigned char *>(content.data());
        if (content.size() <= kWholeLimit) {
            pieces.push_back({data, content.size()});
            continue;
        }
        for (std::size_t offset = 0; offset < content.size(); offset += kPieceSize) {
            pieces.push_back({data + offset, std::min(kPieceSize, content.size() - offset)});
        }
    }
    return pieces;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("deflatebound FOLDER [THREADS]\n", stderr);
        return 2;
    }
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2;
    const std::vector<std::string> contents = readTree(argv[1]);
    const std::vector<Piece> pieces = cut(contents);
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned long long> in{0}, out{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, threads); ++t) {
        workers.emplace_back([&] {
            libdeflate_compressor *compressor = libdeflate_alloc_compressor(kLevel);
            std::vector<unsigned char> buffer;
            for (std::size_t i = next++; i < pieces.size(); i = next++) {
                buffer.resize(libdeflate_deflate_compress_bound(compressor, pieces[i].size));
                out += libdeflate_deflate_compress(compressor, pieces[i].data, pieces[i].size, buffer.data(),
                                                   buffer.size());
                in += pieces[i].size;
            }
            libdeflate_free_compressor(compressor);
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n%llu %llu\n", seconds.count(), in.load(), out.load());
    return 0;
}
