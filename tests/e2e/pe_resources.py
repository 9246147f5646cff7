"""Reads the resources of a Windows executable: the resource tree of its PE image, icon groups
and the version block."""

import struct

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16


class FormatError(Exception):
    pass


def _unpack(layout, data, offset):
    size = struct.calcsize(layout)
    if offset < 0 or offset + size > len(data):
        raise FormatError(f'{size} bytes at {offset:#x} lie outside the {len(data)}-byte file')
    return struct.unpack_from(layout, data, offset)


def _sections(image):
    """The file offset of the PE header's resource table and a function from virtual
    addresses to file offsets."""
    if image[:2] != b'MZ':
        raise FormatError('no MZ header')
    (pe_offset,) = _unpack('<I', image, 0x3C)
    if image[pe_offset:pe_offset + 4] != b'PE\0\0':
        raise FormatError('no PE signature')
    section_count, optional_size = (_unpack('<H', image, pe_offset + 6)[0],
                                    _unpack('<H', image, pe_offset + 20)[0])
    optional = pe_offset + 24
    (magic,) = _unpack('<H', image, optional)
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, -1)
    if directories < optional:
        raise FormatError(f'unknown optional header magic {magic:#x}')
    resource_rva, resource_size = _unpack('<II', image, directories + 2 * 8)
    if resource_size == 0:
        raise FormatError('no resource directory')
    table = optional + optional_size
    sections = [_unpack('<IIII', image, table + 40 * i + 8) for i in range(section_count)]

    def file_offset(rva):
        for virtual_size, address, raw_size, raw_offset in sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise FormatError(f'address {rva:#x} is in no section')

    return file_offset(resource_rva), file_offset


def resources(image):
    """All resources: a dict from (type, name, language) to the resource's bytes. Types, names
    and languages are numbers, or strings where the tree names them."""
    root, file_offset = _sections(image)
    found = {}

    def label(entry_name):
        if entry_name & 0x80000000 == 0:
            return entry_name
        at = root + (entry_name & 0x7FFFFFFF)
        (length,) = _unpack('<H', image, at)
        return image[at + 2:at + 2 + 2 * length].decode('utf-16-le')

    def walk(directory, path):
        named, numbered = _unpack('<HH', image, directory + 12)
        for i in range(named + numbered):
            entry_name, target = _unpack('<II', image, directory + 16 + 8 * i)
            here = path + (label(entry_name),)
            if target & 0x80000000:
                if len(here) >= 3:
                    raise FormatError('the resource tree is deeper than three levels')
                walk(root + (target & 0x7FFFFFFF), here)
            else:
                rva, size = _unpack('<II', image, root + target)
                start = file_offset(rva)
                if len(here) != 3 or start + size > len(image):
                    raise FormatError(f'bad resource entry {here}')
                found[here] = image[start:start + size]

    walk(root, ())
    return found


def first_language(table, kind, name):
    """The bytes of a resource in whichever language it is stored; None when it is missing."""
    for (entry_kind, entry_name, _), data in sorted(table.items(), key=str):
        if entry_kind == kind and entry_name == name:
            return data
    return None


def icon_group(table, name):
    """The images of an icon group: a list of dicts with the group entry's width, height and
    bit count and the image's own header (width, height and bit count as the image says)."""
    group = first_language(table, RT_GROUP_ICON, name)
    if group is None:
        raise FormatError(f'no icon group {name}')
    reserved, kind, count = _unpack('<HHH', group, 0)
    if reserved != 0 or kind != 1:
        raise FormatError('the icon group header is not an icon directory')
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, icon_id = _unpack('<BBBBHHIH', group, 6 + 14 * i)
        data = first_language(table, RT_ICON, icon_id)
        if data is None:
            raise FormatError(f'icon group {name} names icon {icon_id}, which is missing')
        images.append({'width': width or 256, 'height': height or 256, 'bits': bits,
                       'size': size, 'data': data, 'image': _icon_image_header(data)})
    return images


def _icon_image_header(data):
    """Width, height and bits per pixel of one icon image, a bitmap or a PNG."""
    if data[:8] == b'\x89PNG\r\n\x1a\n':
        width, height, depth, colour = _unpack('>IIBB', data, 16)
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour, 0)
        return {'width': width, 'height': height, 'bits': depth * channels}
    header_size, width, height, planes, bits = _unpack('<IiiHH', data, 0)
    if header_size != 40 or planes != 1:
        raise FormatError('the icon image is neither a bitmap nor a PNG')
    # A bitmap icon's height counts the colour rows and the mask rows.
    return {'width': width, 'height': height // 2, 'bits': bits}


def version_info(table):
    """The version block: the fixed part as four (major, minor, build, revision) tuples for
    file and product, and the strings of every string table."""
    data = first_language(table, RT_VERSION, 1)
    if data is None:
        raise FormatError('no version resource')
    key, value, children = _version_node(data, 0)
    if key != 'VS_VERSION_INFO' or len(value) < 52:
        raise FormatError('the version resource does not start with VS_VERSION_INFO')
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<6I', value)
    if signature != 0xFEEF04BD:
        raise FormatError('the fixed version part has the wrong signature')

    def split(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for child_key, _, tables in children:
        if child_key == 'StringFileInfo':
            for _, _, entries in tables:
                for name, text, _ in entries:
                    strings[name] = text
    return {'file_version': split(file_ms, file_ls),
            'product_version': split(product_ms, product_ls), 'strings': strings}


def _version_node(data, offset):
    """One node of the version tree: key, value (text for text nodes, else bytes) and
    children, each a (key, value, children) triple."""
    length, value_length, kind = _unpack('<HHH', data, offset)
    end = offset + length
    if length < 6 or end > len(data):
        raise FormatError(f'bad version node at {offset:#x}')
    at = offset + 6
    key_end = at
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
        if key_end >= end:
            raise FormatError(f'the version node at {offset:#x} has no key end')
    key = data[at:key_end].decode('utf-16-le')
    at = (key_end + 2 + 3) & ~3
    if kind == 1:
        value = data[at:at + 2 * value_length].decode('utf-16-le').rstrip('\0')
        at += 2 * value_length
    else:
        value = data[at:at + value_length]
        at += value_length
    children = []
    at = (at + 3) & ~3
    while at + 6 <= end:
        child_key, child_value, grandchildren = _version_node(data, at)
        children.append((child_key, child_value, grandchildren))
        (child_length,) = _unpack('<H', data, at)
        at = (at + child_length + 3) & ~3
    return key, value, children
