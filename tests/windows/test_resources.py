"""Both programs carry the manifest that keeps Windows from virtualising their writes
(asInvoker, the systems they know) and the version resource that Explorer shows,
read from the resource section of the program file itself."""

import os
import re
import struct
import unittest
import xml.etree.ElementTree as ElementTree

import wine_harness

RT_VERSION = 16
RT_MANIFEST = 24
ASSEMBLY_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


def resources_of(data):
    """{(type, id): bytes} of a PE file's resources, the first language of each."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H", data, header + 6)[0], struct.unpack_from("<H", data, header + 20)[0]
    optional = header + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = [struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * n) for n in range(sections)]

    def offset_of(rva):
        for _, size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    if resource_rva == 0:
        return {}
    root = offset_of(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, root + directory + 12)
        for n in range(named + numbered):
            name, target = struct.unpack_from("<II", data, root + directory + 16 + 8 * n)
            yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)

    found = {}
    for kind, kind_directory, _ in entries(0):
        for name, name_directory, _ in entries(kind_directory):
            _, leaf, _ = next(entries(name_directory))
            rva, size = struct.unpack_from("<II", data, root + leaf)
            found[(kind, name)] = data[offset_of(rva):offset_of(rva) + size]
    return found


def project_version():
    with open(os.path.join(os.environ.get("GLYPHER_SOURCE_DIR", "../.."), "CMakeLists.txt")) as handle:
        major, minor = re.search(r"project\(glypher VERSION (\d+)\.(\d+)", handle.read()).groups()
    return int(major), int(minor)


class ResourcesTest(unittest.TestCase):
    def setUp(self):
        if not wine_harness.GLYPHER or not os.path.exists(wine_harness.GLYPHER):
            self.fail("GLYPHER_BIN must name the Windows build")
        with open(wine_harness.GLYPHER, "rb") as handle:
            self.resources = resources_of(handle.read())

    def test_manifest_asks_for_no_elevation_and_names_the_systems_it_knows(self):
        # Resource 1 is the one Windows reads when it starts a program.
        self.assertIn((RT_MANIFEST, 1), self.resources, f"the {wine_harness.BITS}-bit program has no manifest")
        manifest = ElementTree.fromstring(self.resources[(RT_MANIFEST, 1)])
        levels = [element.get("level") for element in manifest.iter(ASSEMBLY_V3 + "requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])
        systems = {element.get("Id") for element in manifest.iter(COMPATIBILITY + "supportedOS")}
        self.assertEqual(systems, SUPPORTED_OS)
        identity = manifest.find("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
        self.assertEqual(identity.get("processorArchitecture"), "amd64" if wine_harness.BITS == "64" else "x86")

    def test_version_resource_names_the_product_and_its_version(self):
        self.assertIn((RT_VERSION, 1), self.resources, f"the {wine_harness.BITS}-bit program has no version resource")
        block = self.resources[(RT_VERSION, 1)]
        major, minor = project_version()
        fixed = block.index(struct.pack("<I", 0xFEEF04BD))
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", block, fixed + 8)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), ((major << 16) | minor, 0, (major << 16) | minor, 0))
        text = block.decode("utf-16-le", errors="replace")
        for name, value in (("ProductName", "glypher"), ("FileVersion", f"{major}.{minor}"),
                            ("ProductVersion", f"{major}.{minor}"), ("OriginalFilename", "GLYPHER.EXE")):
            self.assertRegex(text, f"{name}\0+{re.escape(value)}\0", name)
        description = re.search("FileDescription\0+([^\0]+)\0", text)
        self.assertIsNotNone(description)
        self.assertIn(f"({wine_harness.BITS}-bit)", description.group(1))


if __name__ == "__main__":
    unittest.main()
