"""Cases of the Windows executable alone: the template Wine prefix that every other case of the
executable copies, the executable's resources, and the test programs that drive the viewer
from inside its own process."""

import os

import pefile

import pe_resources
from common import WINDOWS, expect
from harness import ensure_template_prefix, log


def case_prefix(options):
    """Creates the template Wine prefix that every other case copies."""
    ensure_template_prefix(options.template)


def case_resources(options):
    """Icon group 400 with one 48 x 48 image of 32 bits, the version block, and the switches
    that keep the executable hard to attack: address-space randomisation with high entropy and
    data that cannot be run."""
    image = pe_resources.load(options.exe)
    switches = image.OPTIONAL_HEADER.DllCharacteristics
    for name in ('IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE', 'IMAGE_DLLCHARACTERISTICS_NX_COMPAT',
                 'IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA'):
        expect(switches & pefile.DLL_CHARACTERISTICS[name],
               f'{name} is off (DllCharacteristics {switches:#06x})')
    log(f'DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA are on ({switches:#06x})')
    icons = pe_resources.icon_group(image, 400)
    expect(len(icons) == 1, f'icon group 400 holds {len(icons)} images')
    icon = icons[0]
    listed = (icon['width'], icon['height'], icon['bits'])
    stored = (icon['image']['width'], icon['image']['height'], icon['image']['bits'])
    expect(listed == (48, 48, 32), f'the icon group lists a {listed} image')
    expect(stored == (48, 48, 32), f'the icon image itself is {stored}')
    expect(icon['size'] == len(icon['data']),
           f'the group gives {icon["size"]} bytes, the image has {len(icon["data"])}')
    log('icon group 400: one 48 x 48 image, 32 bits per pixel')

    version = pe_resources.version_info(image)
    expect(version['file_version'] == (1, 0, 0, 0), f'file version {version["file_version"]}')
    expect(version['product_version'] == (1, 0, 0, 0),
           f'product version {version["product_version"]}')
    wanted = {'FileVersion': '1.0', 'ProductVersion': '1.0', 'ProductName': 'Marbelquintorvex',
              'InternalName': 'Marbelquintorvex'}
    for key, value in wanted.items():
        shown = version['strings'].get(key)
        expect(shown == value, f'{key} is {shown!r}, not {value!r}')
    log(f'version block: 1.0.0.0, {version["strings"]}')

    # Aware of each monitor's DPI, so that Windows does not stretch the picture: PerMonitorV2
    # where Windows 10 knows it, per monitor (true/pm) before.
    settings = pe_resources.manifest(image)
    expect(settings is not None, 'the executable has no manifest (RT_MANIFEST 1)')
    found = {element.tag.rsplit('}', 1)[-1]: (element.text or '').strip()
             for element in settings.iter()}
    awareness = [value.strip() for value in found.get('dpiAwareness', '').split(',')]
    expect(awareness[:1] == ['PerMonitorV2'], f'the manifest\'s dpiAwareness is {awareness}')
    expect(found.get('dpiAware') == 'true/pm', f'the manifest\'s dpiAware is '
                                               f'{found.get("dpiAware")!r}')
    log(f'manifest: dpiAwareness {", ".join(awareness)}, dpiAware true/pm')


def case_program(options, program):
    """Runs a Windows test program that drives the viewer inside its own process; it reports
    its checks and ends with exit code 0 when they all hold."""
    with options.program.session(options.work) as session:
        code, output = session.run_wine(program)
        log(output.rstrip())
        expect(code == 0, f'{os.path.basename(program)} ended with exit code {code}')


CASES = {
    'prefix': (WINDOWS, case_prefix),
    'resources': (WINDOWS, case_resources),
    'program': (WINDOWS, case_program),
}
