"""Reads the resources of a Windows executable with pefile: its icon groups and its version
block."""

import struct

import pefile

RT_ICON = pefile.RESOURCE_TYPE['RT_ICON']
RT_GROUP_ICON = pefile.RESOURCE_TYPE['RT_GROUP_ICON']
RT_MANIFEST = pefile.RESOURCE_TYPE['RT_MANIFEST']
# The manifest that Windows reads when it starts a process.
CREATEPROCESS_MANIFEST = 1


class FormatError(Exception):
    pass


def load(path):
    """The parsed executable, with its resources and version block."""
    return pefile.PE(path)


def _resource(image, kind, name):
    """The bytes of a resource in whichever language it is stored; None when it is missing."""
    directory = getattr(image, 'DIRECTORY_ENTRY_RESOURCE', None)
    for type_entry in directory.entries if directory is not None else []:
        if type_entry.id != kind:
            continue
        for name_entry in type_entry.directory.entries:
            if name_entry.id != name:
                continue
            for language in name_entry.directory.entries:
                data = language.data.struct
                return image.get_data(data.OffsetToData, data.Size)
    return None


def icon_group(image, name):
    """The images of an icon group: a list of dicts with the group entry's width, height, bit
    count and size, the image's bytes, and the image's own header (width, height and bit count
    as the image says)."""
    group = _resource(image, RT_GROUP_ICON, name)
    if group is None:
        raise FormatError(f'no icon group {name}')
    reserved, kind, count = struct.unpack_from('<HHH', group, 0)
    if reserved != 0 or kind != 1:
        raise FormatError('the icon group header is not an icon directory')
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, icon_id = struct.unpack_from('<BBBBHHIH', group,
                                                                         6 + 14 * i)
        data = _resource(image, RT_ICON, icon_id)
        if data is None:
            raise FormatError(f'icon group {name} names icon {icon_id}, which is missing')
        images.append({'width': width or 256, 'height': height or 256, 'bits': bits,
                       'size': size, 'data': data, 'image': _icon_image_header(data)})
    return images


def _icon_image_header(data):
    """Width, height and bits per pixel of one icon image, a bitmap or a PNG."""
    if data[:8] == b'\x89PNG\r\n\x1a\n':
        width, height, depth, colour = struct.unpack_from('>IIBB', data, 16)
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour, 0)
        return {'width': width, 'height': height, 'bits': depth * channels}
    header_size, width, height, planes, bits = struct.unpack_from('<IiiHH', data, 0)
    if header_size != 40 or planes != 1:
        raise FormatError('the icon image is neither a bitmap nor a PNG')
    # A bitmap icon's height counts the colour rows and the mask rows.
    return {'width': width, 'height': height // 2, 'bits': bits}


def version_info(image):
    """The version block: the fixed part as four (major, minor, build, revision) tuples for
    file and product, and the strings of every string table."""
    fixed = getattr(image, 'VS_FIXEDFILEINFO', None)
    if not fixed:
        raise FormatError('no version resource')
    fixed = fixed[0]

    def split(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for group in getattr(image, 'FileInfo', []):
        for entry in group:
            if getattr(entry, 'Key', b'') == b'StringFileInfo':
                for table in entry.StringTable:
                    for key, value in table.entries.items():
                        strings[key.decode('utf-8')] = value.decode('utf-8')
    return {'file_version': split(fixed.FileVersionMS, fixed.FileVersionLS),
            'product_version': split(fixed.ProductVersionMS, fixed.ProductVersionLS),
            'strings': strings}


def manifest(image):
    """The process's manifest (RT_MANIFEST 1) as parsed XML; None when there is none."""
    import xml.etree.ElementTree as ElementTree
    data = _resource(image, RT_MANIFEST, CREATEPROCESS_MANIFEST)
    return ElementTree.fromstring(data) if data is not None else None
