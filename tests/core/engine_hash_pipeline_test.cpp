// The hashing beside the copy: digests of known messages, the same digests
// whatever the block size and number of threads, and a split's streams (one
// per part file, one for the whole file) fed as the copy loop feeds them.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/integrity/hash_pipeline.h"
#include "core/integrity/sha256.h"

namespace zendril {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Bytes that differ from block to block, so that a block hashed twice, left
// out or hashed out of order changes the digest.
Bytes Patterned(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

Sha256Digest Of(const Bytes& bytes) {
    return Sha256Of(bytes.data(), bytes.size());
}

// The published digests of the standard's test messages.
TEST(Sha256, KnownMessages) {
    const struct {
        const char* what;
        Bytes message;
        const char* hex;
    } cases[] = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", Bytes(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Sha256Hex(Of(c.message)), c.hex);
        // In pieces of every few sizes, and again on the same object.
        Sha256 sha;
        for (int round = 0; round < 2; ++round) {
            size_t at = 0;
            for (size_t piece = 1; at < c.message.size(); piece = piece * 3 + 1) {
                const size_t take = std::min(piece, c.message.size() - at);
                sha.Update(c.message.data() + at, take);
                at += take;
            }
            EXPECT_EQ(Sha256Hex(sha.Finish()), c.hex);
        }
        Sha256Digest parsed{};
        ASSERT_TRUE(ParseSha256Hex(c.hex, parsed));
        EXPECT_EQ(Sha256Hex(parsed), c.hex);
    }
}

TEST(Sha256, HexThatIsNoDigest) {
    Sha256Digest digest{};
    const std::string good(64, 'A');
    EXPECT_TRUE(ParseSha256Hex(good, digest));
    EXPECT_EQ(digest[0], 0xaa);
    for (const std::string& bad :
         {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
          std::string(63, 'a') + " ", " " + std::string(63, 'a')}) {
        EXPECT_FALSE(ParseSha256Hex(bad, digest)) << bad;
    }
}

// Hands message to the pipeline block by block, as the copy loop does.
Sha256Digest ThroughPipeline(HashPipeline& pipeline, const Bytes& message) {
    const HashPipeline::Stream stream = pipeline.Open();
    for (size_t at = 0; at < message.size();) {
        uint8_t* block = pipeline.Acquire();
        const size_t take = std::min(pipeline.BlockSize(), message.size() - at);
        std::memcpy(block, message.data() + at, take);
        pipeline.Submit(block, take, {stream});
        at += take;
    }
    pipeline.Close(stream);
    return pipeline.Result(stream);
}

TEST(HashPipeline, TheSameDigestWhateverTheBlockSizeAndThreads) {
    const Bytes message = Patterned(20000, 7);
    const Sha256Digest want = Of(message);
    for (const size_t block : {size_t{1}, size_t{3}, size_t{63}, size_t{64}, size_t{65},
                               size_t{4096}, size_t{19999}, size_t{20000}, size_t{65536}}) {
        for (const unsigned workers : {0u, 1u, 2u}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", threads " + std::to_string(workers));
            HashPipeline pipeline(block, kHashBuffers, workers);
            EXPECT_EQ(ThroughPipeline(pipeline, message), want);
            // The pipeline serves the next file as well.
            EXPECT_EQ(ThroughPipeline(pipeline, Bytes()), Of(Bytes()));
            EXPECT_EQ(ThroughPipeline(pipeline, Of("abc")), Of(Of("abc")));
        }
    }
    HashPipeline pipeline(size_t{64} << 10);
    EXPECT_EQ(Sha256Hex(ThroughPipeline(pipeline, Bytes(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A split with the list: each part file is its header (the first part), its
// data and its check byte; the whole file is the data of all parts. Every
// data block goes to its part's stream and the whole file's, on two threads.
TEST(HashPipeline, OneStreamPerPartAndOneForTheWholeFile) {
    const Bytes source = Patterned(100000, 3);
    const std::vector<size_t> sizes{1, 4095, 4096, 4097, 0, 30000, 57711};
    const Bytes header{2, 7, 0, 0, 0xa0, 0x86, 1, 0, 0, 0, 0, 0, 1};
    for (const unsigned workers : {0u, 1u, 2u}) {
        for (const size_t block : {size_t{1000}, size_t{4096}, size_t{65536}}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", threads " + std::to_string(workers));
            HashPipeline pipeline(block, kHashBuffers, workers);
            const HashPipeline::Stream whole = pipeline.Open(1);
            std::vector<Bytes> parts;
            std::vector<Sha256Digest> got(sizes.size());
            // Digests are taken as they come, as an engine reports them.
            std::deque<std::pair<size_t, HashPipeline::Stream>> pending;
            auto collect = [&](bool wait) {
                while (!pending.empty()) {
                    auto [row, stream] = pending.front();
                    if (wait) {
                        got[row] = pipeline.Result(stream);
                    } else if (const std::optional<Sha256Digest> digest =
                                   pipeline.TryResult(stream)) {
                        got[row] = *digest;
                    } else {
                        return;
                    }
                    pending.pop_front();
                }
            };
            size_t at = 0;
            for (size_t row = 0; row < sizes.size(); ++row) {
                Bytes file = row == 0 ? header : Bytes();
                const HashPipeline::Stream part = pipeline.Open(0);
                if (row == 0)
                    pipeline.Feed(part, header.data(), header.size());
                uint8_t sum = 0;
                for (size_t done = 0; done < sizes[row];) {
                    uint8_t* buffer = pipeline.Acquire();
                    const size_t take = std::min(block, sizes[row] - done);
                    std::memcpy(buffer, source.data() + at, take);
                    for (size_t k = 0; k < take; ++k) sum = static_cast<uint8_t>(sum + buffer[k]);
                    file.insert(file.end(), buffer, buffer + take);
                    pipeline.Submit(buffer, take, {part, whole});
                    done += take;
                    at += take;
                }
                pipeline.Feed(part, &sum, 1);
                file.push_back(sum);
                pipeline.Close(part);
                pending.emplace_back(row, part);
                parts.push_back(std::move(file));
                collect(false);
            }
            ASSERT_EQ(at, source.size());
            pipeline.Close(whole);
            collect(true);
            for (size_t row = 0; row < sizes.size(); ++row)
                EXPECT_EQ(got[row], Of(parts[row])) << "part " << row;
            EXPECT_EQ(pipeline.Result(whole), Of(source));
        }
    }
}

// The copy loop reads block k + 1 into a second buffer while block k is
// still its own; both reach the stream in the order handed over.
TEST(HashPipeline, TwoBuffersHeldAtOnceKeepTheirOrder) {
    for (const unsigned workers : {0u, 1u}) {
        HashPipeline pipeline(3, 2, workers);
        const HashPipeline::Stream stream = pipeline.Open();
        uint8_t* first = pipeline.Acquire();
        uint8_t* second = pipeline.Acquire();
        ASSERT_NE(first, second);
        std::memcpy(first, "abc", 3);
        std::memcpy(second, "def", 3);
        EXPECT_THROW(pipeline.Acquire(), std::logic_error);  // it would wait for ever
        pipeline.Submit(first, 3, {stream});
        pipeline.Submit(second, 3, {stream});
        pipeline.Close(stream);
        EXPECT_EQ(pipeline.Result(stream), Of(Of("abcdef")));
    }
}

TEST(HashPipeline, AnAbandonedStreamLeavesTheOthersAlone) {
    for (const unsigned workers : {0u, 1u, 2u}) {
        SCOPED_TRACE("threads " + std::to_string(workers));
        HashPipeline pipeline(4, kHashBuffers, workers);
        const HashPipeline::Stream kept = pipeline.Open(0);
        const HashPipeline::Stream dropped = pipeline.Open(1);
        uint8_t* buffer = pipeline.Acquire();
        std::memcpy(buffer, "abcd", 4);
        pipeline.Submit(buffer, 4, {kept, dropped});
        pipeline.Abandon(dropped);
        // An unused buffer goes back without being hashed.
        pipeline.Release(pipeline.Acquire());
        pipeline.Feed(kept, "e", 1);
        pipeline.Close(kept);
        EXPECT_EQ(pipeline.Result(kept), Of(Of("abcde")));
        pipeline.Drain();
        // The abandoned stream's number serves a new digest from its start.
        const HashPipeline::Stream next = pipeline.Open(1);
        pipeline.Feed(next, "abc", 3);
        pipeline.Close(next);
        EXPECT_EQ(pipeline.Result(next), Of(Of("abc")));
        EXPECT_THROW(pipeline.Result(dropped == next ? 999 : dropped), std::logic_error);
    }
}

TEST(HashPipeline, MisuseIsRefusedNotHashed) {
    HashPipeline pipeline(8, 2, 1);
    const HashPipeline::Stream stream = pipeline.Open();
    uint8_t other[8] = {};
    EXPECT_THROW(pipeline.Submit(other, 8, {stream}), std::logic_error);
    uint8_t* buffer = pipeline.Acquire();
    EXPECT_THROW(pipeline.Submit(buffer, 9, {stream}), std::logic_error);
    EXPECT_THROW(pipeline.Submit(buffer, 8, {stream + 1}), std::logic_error);
    EXPECT_THROW(pipeline.TryResult(stream), std::logic_error);  // still open
    pipeline.Close(stream);
    EXPECT_THROW(pipeline.Submit(buffer, 8, {stream}), std::logic_error);
    EXPECT_THROW(pipeline.Feed(stream, "x", 1), std::logic_error);
    pipeline.Release(buffer);
    EXPECT_EQ(pipeline.Result(stream), Of(Bytes()));
}

// Many tiny parts: the small pieces queued stay bounded and every digest
// arrives.
TEST(HashPipeline, ManyTinyStreams) {
    HashPipeline pipeline(16, kHashBuffers, 2);
    std::vector<HashPipeline::Stream> streams;
    const Sha256Digest one = Of(Of("z"));
    for (int i = 0; i < 5000; ++i) {
        const HashPipeline::Stream stream = pipeline.Open(static_cast<unsigned>(i));
        pipeline.Feed(stream, "z", 1);
        pipeline.Close(stream);
        streams.push_back(stream);
        if (streams.size() == 100) {
            for (HashPipeline::Stream s : streams) ASSERT_EQ(pipeline.Result(s), one);
            streams.clear();
        }
    }
    for (HashPipeline::Stream s : streams) EXPECT_EQ(pipeline.Result(s), one);
}

}  // namespace
}  // namespace zendril
