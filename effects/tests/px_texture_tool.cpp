// nx_px_texture: stores a texture for NUX3QX_PX in a module folder's settings file, for runs by
// hand and the benchmark script (a helper of the tests, not a deliverable).
//   nx_px_texture FOLDER default     the texture process's defaults
//   nx_px_texture FOLDER cellular    nearest cell (12) glued over cell borders (13), placed off the identity
//   nx_px_texture FOLDER damaged     the defaults' record with every byte past its head 0xFF (a gradient
//                                    part that does not read: the plug-in refuses the record)
#include "imaging/texture/CTextureProcess.h"
#include "imaging/texture/VxTextureRecord.h"
#include "mx_settings.h"
#include "process_end.h"

#include <cstdio>
#include <cstring>

static int Run(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "default") != 0 && std::strcmp(argv[2], "cellular") != 0 &&
                      std::strcmp(argv[2], "damaged") != 0)) {
        std::fprintf(stderr, "usage: nx_px_texture FOLDER default|cellular|damaged\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    {
        mxtest::Pools pools;
        CTexture::InitTables();
        {
            CTextureProcess p;
            if (std::strcmp(argv[2], "cellular") == 0) {
                CTexture::CSimpleTexture& s = p.GetUserParams().simple;
                s.layer1ID = 12;
                s.layer2ID = 13;
                s.glueID = 6;
                s.layer1Trans.Zoom(4.0);
                s.layer2Trans.Zoom(7.0);
                s.glueTrans.m4 = 0.3;
            }
            p.PrepareTexture();
            CMemBlock block(16, CMemPool::Data());
            if (!p.ExchangeDiskParams(block, 0)) {
                std::fprintf(stderr, "nx_px_texture: the record was not made\n");
                return 1;
            }
            const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(block.Get());
            bytes.assign(b, b + block.Size());
        }
        CTexture::DisposeTables();
    }
    if (std::strcmp(argv[2], "damaged") == 0)
        for (std::size_t k = vxtex::kRecordHeadBytes; k < bytes.size(); ++k) bytes[k] = 0xFF;
    std::string error;
    if (!mxtest::WriteItems(argv[1], {mxtest::Item{static_cast<std::uint32_t>(CTextureProcess::kRecordType), 0, bytes}},
                            error)) {
        std::fprintf(stderr, "nx_px_texture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// (The end at once: see process_end.h.)
int main(int argc, char** argv) { EndProcessAtOnce(Run(argc, argv)); }
