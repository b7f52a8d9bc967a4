// How the parts a save changes are compressed: a plain choice of engine, levels and threads, which
// the options of an opened file carry down to the zip writer.
#pragma once

namespace host {

// The default is what the benchmark chose (bench/README.md): on converted worksheets libdeflate at
// level 5 is about three times faster than zlib's default level and a tenth smaller; its lower
// levels are slower on such XML, and zlib at levels as fast is larger.
struct DeflateChoice {
    enum class Engine { Libdeflate, Zlib, Isal };
    Engine engine = Engine::Libdeflate;
    int level = 5;  // the zip layer's kXmlLevel
    // A large part is cut into this many pieces, deflated side by side and joined into one stream.
    int threads = 2;
    // For parts of binary records (.xlsb sheets), which deflate unlike XML: there ISA-L is a third
    // of libdeflate's fastest level's time and a little smaller, and its pieces need no joining
    // (bench/README.md); on XML it is a seventh larger.
    Engine recordEngine = Engine::Isal;
    int recordLevel = 1;
};

}  // namespace host
