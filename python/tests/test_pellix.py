"""The pellix module over the component's COM interface: SPC files into numpy and back."""

import struct

import numpy as np
import pytest

import pellix

TSPREC, TMULTI, TXYXYS, TXVALS = 0x01, 0x04, 0x40, 0x80


def spc_bytes(flags, spectra, points=0, first=0.0, last=1.0, common_x=None):
    """An SPC file of the new header: spectra are (z, stored Y values, subexp, own X or None)."""
    header = bytearray(512)
    header[0], header[1] = flags, 0x4B
    struct.pack_into("<iddi", header, 4, points, first, last, len(spectra))
    body = b"" if common_x is None else np.asarray(common_x, "<f4").tobytes()
    for z, y, exponent, x in spectra:
        subheader = bytearray(32)
        struct.pack_into("<bxxf", subheader, 1, exponent, z)
        if x is not None:
            struct.pack_into("<i", subheader, 16, len(y))
        body += bytes(subheader) + (b"" if x is None else np.asarray(x, "<f4").tobytes()) + y.tobytes()
    return bytes(header) + body


# name, spectra, points (None: they differ), X shared by all spectra
SAMPLES = [
    ("BENZENE.SPC", 1, 1842, True),  # Y only, 32-bit integers
    ("m_evenz.spc", 32, 171, True),  # a multifile, an exponent a spectrum
    ("LabRam-1.spc", 18, 1023, True),  # one X array, floats
    ("m_xyxy.spc", 512, None, False),  # an X array a spectrum, 16-bit integers
    ("CONTOUR.SPC", 19, 179, True),  # the old 256-byte header
]


@pytest.mark.parametrize("name, spectra, points, shared", SAMPLES, ids=[s[0] for s in SAMPLES])
def test_samples_open_into_arrays(sample, name, spectra, points, shared):
    with pellix.open(sample(name)) as f:
        assert len(f) == spectra and len(f.z) == spectra and f.z.dtype == np.float32
        # What the interface hands out of Z is the stored float truncated.
        truncated = [f._long("GetZIndex", s) for s in range(spectra)]
        assert np.trunc(f.z).astype(int).tolist() == truncated
        if points is None:
            assert len(set(f.point_counts)) > 1
            with pytest.raises(ValueError, match="differ in length"):
                f.y
            x, y = f.spectrum(spectra - 1)
            assert len(x) == len(y) == f.point_counts[-1]
            return
        assert f.y.shape == (spectra, points) and f.y.dtype == np.float64
        assert f.x.shape == ((points,) if shared else (spectra, points))
        x, y = f.spectrum(spectra - 1)
        np.testing.assert_array_equal(y, f.y[-1])
        np.testing.assert_array_equal(x, f.x if shared else f.x[-1])
        assert f.point(spectra - 1, points - 1) == (x[-1], y[-1])


def test_z_of_a_sample_keeps_its_fraction(sample):
    with pellix.open(sample("m_xyxy.spc")) as f:
        assert (f.z != np.trunc(f.z)).any()


@pytest.mark.parametrize("flags, common_x", [(TMULTI, None), (TMULTI | TXVALS, [10, 20, 30])],
                         ids=["evenly spaced X", "one X array"])
def test_z_is_the_float_stored(tmp_path, flags, common_x):
    path = tmp_path / "z.spc"
    y = [np.array([1, 2, 3], "<f4") * k for k in range(3)]
    path.write_bytes(spc_bytes(flags, [(0.25, y[0], -128, None), (-2.75, y[1], -128, None), (3.5, y[2], -128, None)],
                               points=3, first=10, last=30, common_x=common_x))
    with pellix.open(path) as f:
        assert f.z.tolist() == [0.25, -2.75, 3.5]
        assert f.x.tolist() == [10, 20, 30]
        np.testing.assert_array_equal(f.y, np.array(y))


def test_spectra_with_their_own_x_and_exponents(tmp_path):
    path = tmp_path / "xyxy.spc"
    spectra = [(1.5, np.array([100, -200, 300], "<i2"), 0, [1, 2, 3]),
               (7.25, np.array([0.5, 0.75], "<f4"), -128, [5, 6]),
               (-0.5, np.array([1, 2, 3, 4], "<i2"), 8, [0, 1, 2, 4])]
    path.write_bytes(spc_bytes(TSPREC | TMULTI | TXYXYS | TXVALS, spectra))
    with pellix.open(path) as f:
        assert f.point_counts.tolist() == [3, 2, 4]
        assert f.z.tolist() == [1.5, 7.25, -0.5]
        for s, (_, stored, exponent, own_x) in enumerate(spectra):
            x, y = f.spectrum(s)
            assert x.tolist() == own_x
            scale = 1.0 if exponent == -128 else 2.0 ** exponent / 65536
            np.testing.assert_array_equal(y, stored.astype(np.float64) * scale)


def test_built_from_arrays_and_saved(tmp_path):
    x = np.array([1.0, 2.0, 4.0])  # not evenly spaced: one X array for all
    y = np.array([[0.5, 0.25, 0.125], [10, 20, 30]])
    with pellix.from_arrays(x, y, z=[3, -3], date="18/6/2018", time="9:05") as f:
        f.comments, f.instrument, f.method = "made from arrays", "ABCDEFGH", "none"
        f.x_unit, f.y_unit, f.data_type = pellix.XUnit.WAVENUMBERS, pellix.YUnit.ABSORBANCE, pellix.DataType.FTIR
        f.set_log(b"\x00\x01\xfe", "log text")
        f.save(tmp_path / "built.spc")
    with pellix.open(tmp_path / "built.spc") as f:
        assert (f.date, f.time, f.comments, f.instrument, f.method) == ("18/6/2018", "9:05", "made from arrays",
                                                                        "ABCDEFGH", "none")
        assert (f.x_unit, f.y_unit, f.x_title, f.y_title) == (pellix.XUnit.WAVENUMBERS, pellix.YUnit.ABSORBANCE,
                                                              "Wavenumbers / cm-1", "Absorbance")
        assert (f.log_data, f.log_text) == (b"\x00\x01\xfe", "log text")
        np.testing.assert_array_equal(f.x, x)
        np.testing.assert_array_equal(f.y, y)
        assert f.z.tolist() == [3, -3]


def test_spectra_change_in_place(tmp_path):
    with pellix.from_arrays(np.arange(4.0), np.zeros((2, 4))) as f:
        assert f.z.tolist() == [0, 1]
        f.set_y(1, [1, 2, 3, 4])
        f.set_z(0, -7)
        assert f.y[1].tolist() == [1, 2, 3, 4] and f.z.tolist() == [-7, 1]
        f.save(tmp_path / "changed.spc")
    with pellix.open(tmp_path / "changed.spc") as f:
        assert f.y[1].tolist() == [1, 2, 3, 4] and f.z.tolist() == [-7, 1]


def test_export_writes_tab_separated_text(tmp_path):
    with pellix.from_arrays([1, 2, 3], [[0.5, 0.25, 0.125], [10, 20, 30]]) as f:
        f.export_ascii(tmp_path / "all.txt")
        f.export_ascii(tmp_path / "one.txt", spectrum=1)
    assert (tmp_path / "all.txt").read_bytes() == b"1\t0.5\t10\r\n2\t0.25\t20\r\n3\t0.125\t30\r\n"
    assert (tmp_path / "one.txt").read_bytes() == b"1\t10\r\n2\t20\r\n3\t30\r\n"


def test_a_sample_saved_opens_with_the_same_spectra(sample, tmp_path):
    with pellix.open(sample("LabRam-1.spc")) as f:
        x, y, z, comments = f.x, f.y, f.z, f.comments
        f.save(tmp_path / "again.spc")
    with pellix.open(tmp_path / "again.spc") as f:
        np.testing.assert_array_equal(f.x, x)
        np.testing.assert_array_equal(f.y, y)
        assert f.z.tolist() == z.tolist() and f.comments == comments


@pytest.mark.parametrize("call, member, message", [
    (lambda p, f: pellix.open(p / "missing.spc"), "OpenFile", "Unable to open file"),
    (lambda p, f: pellix.open(p / "spectra.txt"), "OpenFile", "File must have an spc extension"),
    (lambda p, f: f.export_ascii(p / "out.txt"), "ExportToAscii", "The X and/or Y Data Array cannot be found"),
    (lambda p, f: f.copy_to_clipboard(0), "CopyToClipboard", "The X and/or Y Data Array can not be found"),
    (lambda p, f: f.spectrum(0), "GetNoOfPoints", "The spectrum parameter does not lie in the expected range"),
    (lambda p, f: (f.set_spectra([1, 2], [3, 4]), f.set_y(0, [1, 2, 3])), "UpdateSpectrum",
     "The number of points parameter is not the expected value"),
    (lambda p, f: (f.set_spectra([1, 2], [3, 4]), f.export_ascii(p / "out.txt", spectrum=1)),
     "ExportSingleSpectrumToAscii", "The spectrum parameter does not lie in the expected range"),
    (lambda p, f: (f.set_spectra([1, 2], [3, 4]), f.point(0, 2)), "GetDataPoint",
     "The point parameter does not lie in the expected range"),
], ids=["missing file", "not spc", "export of nothing", "copy of nothing", "spectrum out of range",
        "points one off", "export of a spectrum out of range", "point out of range"])
def test_failures_raise_with_the_components_message(tmp_path, call, member, message):
    with pellix.SpcFile() as f:
        with pytest.raises(pellix.ComError) as raised:
            call(tmp_path, f)
    assert (raised.value.member, raised.value.description) == (member, message)
    assert raised.value.hresult == -2147352567  # DISP_E_EXCEPTION
    assert str(raised.value) == f"{member}: {message}"


@pytest.mark.parametrize("call", [
    lambda: pellix.from_arrays([1, 2], [3, 4], z=[0.5]),
    lambda: pellix.from_arrays([1, 2], [[3, 4], [5, 6]], z=[0]),
    lambda: pellix.from_arrays([1, 2], [3, 4, 5]),
], ids=["a Z with a fraction", "a Z short", "Y of other length"])
def test_arrays_the_interface_cannot_take_are_refused(call):
    with pytest.raises(ValueError):
        call()


@pytest.mark.parametrize("use", [len, lambda f: f.y, lambda f: f.z, lambda f: f.comments,
                                 lambda f: f.save("x.spc"), lambda f: f.__enter__()],
                         ids=["len", "y", "z", "comments", "save", "with"])
def test_a_closed_file_refuses_use(use):
    f = pellix.from_arrays([1, 2], [3, 4])
    f.close()
    f.close()
    with pytest.raises(ValueError, match="closed"):
        use(f)
