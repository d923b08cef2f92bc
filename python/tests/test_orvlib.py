"""The orvlib module over liborvlib: containers written from numpy and read back."""

import numpy as np
import pytest

import orvlib
from orvlib import Axis, Item

# Every element type with typed access, with values at the edges of its range.
TYPES = [
    ("byte", np.uint8, [0, 255, 7]),
    ("boolean", np.bool_, [True, False, True]),
    ("char", np.uint16, [0, 0xFFFF, 0x20AC]),
    ("short", np.int16, [-32768, 32767, -1]),
    ("int", np.int32, [-2**31, 2**31 - 1, 0]),
    ("long", np.int64, [-2**63, 2**63 - 1, 1]),
    ("float", np.float32, [np.finfo(np.float32).max, -0.0, 1.5e-45]),
    ("double", np.float64, [np.finfo(np.float64).max, 5e-324, -1.25]),
    ("complex", np.complex64, [1 + 2j, -3.5j, 0]),
    ("dcomplex", np.complex128, [1e300 - 1e-300j, 2j, -1]),
]

SPECTRUM = Item("Spectrum", "float", axes=[Axis(5, "Raman Shift", "cm-1", range=(100.0, 500.0))])


@pytest.fixture(params=["loop in C", "loop in Python"])
def read_all_loop(request, monkeypatch):
    """read_all with its loop in the C library beside the module, and without that library."""
    assert orvlib._capi.read_all is not None, "the installed package lacks its read_all library"
    if request.param == "loop in Python":
        monkeypatch.setattr(orvlib._capi, "read_all", None)


def series(path, count=4, flags=orvlib.DEFAULT_FLAGS):
    """A container of `count` 5-point spectra: subfile k holds k * [0, 1, 2, 3, 4] at t = 10 + k / 2."""
    with orvlib.create(path, header=[Item("Gain", "double")], subfile=[SPECTRUM], flags=flags) as c:
        for k in range(count):
            c.append(10 + k / 2, np.arange(5) * k)
    return path


@pytest.mark.parametrize("name, dtype, values", TYPES, ids=[t[0] for t in TYPES])
def test_every_type_comes_back_as_stored(tmp_path, name, dtype, values):
    path = tmp_path / "types.orv"
    expected = np.array(values, dtype)
    with orvlib.create(path, header=[Item("One", name)], subfile=[Item("Values", name, axes=[Axis(3)])]) as c:
        c.header["One"] = expected[1]
        c.append(0.0, expected)
    with orvlib.open(path) as c:
        values = c[0]["Values"]
        assert values.dtype == expected.dtype
        np.testing.assert_array_equal(values, expected)
        one = c.header["One"]
        assert np.asarray(one).shape == () and one == expected[1]
        assert c.read_all("Values").values.dtype == expected.dtype


def test_items_and_header_fields_come_back_as_described(tmp_path):
    path = tmp_path / "described.orv"
    items = [Item("Spectrum", "float", axes=[Axis(4, "Wavelength", "nm", "double")], quantity="Intensity",
                  units="counts"),
             Item("Map", "short", axes=[Axis(2, "Row", range=(0, 1)), Axis(3, "Column", range=(0, 2))]),
             Item("Label", "ascii_string", length=12), Item("Note", str)]
    with orvlib.create(path, subfile=items, data_origin="Bench 3", application="tests",
                       description="items") as c:
        assert c.subfile_items == tuple(items)
        c.append(1.0, np.zeros(4), Map=np.arange(6), Label="first", axes={"Spectrum": [400, 410.5, 420, 500]})
    with orvlib.open(path) as c:
        assert c.subfile_items == tuple(items)
        assert (c.signature != "", c.data_origin, c.application, c.description) == (True, "Bench 3", "tests", "items")
        assert c.flags & orvlib.Flags.VARIABLE_SIZE  # the text of variable length
        assert c.read_only and c.spectrum_item == "Spectrum"
        s = c[0]
        assert s["Map"].shape == (6,) and s["Label"] == "first" and s["Note"] == ""
        np.testing.assert_array_equal(s.x, [400, 410.5, 420, 500])
        assert s.x.dtype == np.float64
        assert s.axis("Map", 2).tolist() == [0.0, 1.0, 2.0]


def test_computed_axis_is_min_plus_k_steps(tmp_path):
    with orvlib.open(series(tmp_path / "s.orv")) as c:
        x = c[0].x
        assert x.dtype == np.float64
        np.testing.assert_array_equal(x, np.arange(5) * (400.0 / 4) + 100.0)
        assert c[1].x is x  # one array for every subfile, as nothing of it is stored


def test_stored_axis_is_per_subfile(tmp_path):
    path = tmp_path / "xy.orv"
    item = Item("Spectrum", "double", axes=[Axis(3, type="float")])
    with orvlib.create(path, subfile=[item]) as c:
        for k in range(3):
            c.append(k, [1, 2, 3], axes={"Spectrum": np.array([0.5, 1, 2]) + k})
    with orvlib.open(path) as c:
        assert [s.x.tolist() for s in c] == [[0.5, 1, 2], [1.5, 2, 3], [2.5, 3, 4]]
        assert c[2].x.dtype == np.float32


def test_read_all_gives_every_subfile_with_its_tvalue(tmp_path, read_all_loop):
    path = tmp_path / "bulk.orv"
    values = np.random.default_rng(7).standard_normal((50, 5)).astype(np.float32)
    with orvlib.create(path, subfile=[SPECTRUM, Item("Index", "int")]) as c:
        assert c.extend(np.arange(50) * 0.1, values, Index=np.arange(50)) == range(0, 50)
    with orvlib.open(path) as c:
        t, read = c.read_all()
        np.testing.assert_array_equal(t, np.arange(50) * 0.1)
        np.testing.assert_array_equal(read, values)
        assert c.read_all("Index").values[:, 0].tolist() == list(range(50))
        np.testing.assert_array_equal(c.tvalues(), t)
        assert [s.index for s in c[47:]] == [47, 48, 49] and c[-1].t == t[-1]


@pytest.mark.parametrize("flags", [orvlib.DEFAULT_FLAGS, orvlib.Flags.SUBFILE_TVALUE],
                         ids=["tvalue table", "record tvalues only"])
@pytest.mark.parametrize("t, index", [(9.0, 0), (10.24, 0), (10.25, 1), (10.26, 1), (99.0, 3)])
def test_find_gives_the_nearest_tvalue(tmp_path, flags, t, index):
    with orvlib.open(series(tmp_path / "s.orv", flags=flags)) as c:
        assert c.find(t) == index


@pytest.mark.parametrize("change, left", [
    (lambda c: c.delete(1), [0, 2, 3, 4, 5]),
    (lambda c: c.delete(2, 4), [0, 1, 5]),
    (lambda c: c.delete(3, 2), [0, 1, 2, 3, 4, 5]),
    (lambda c: c.keep(2, 3), [2, 3]),
    (lambda c: c.keep(0, 5), [0, 1, 2, 3, 4, 5]),
    (lambda c: c.__delitem__(slice(4, None)), [0, 1, 2, 3]),
    (lambda c: c.__delitem__(-1), [0, 1, 2, 3, 4]),
], ids=["delete one", "delete a range", "delete nothing", "keep a range", "keep all", "del a slice", "del the last"])
def test_delete_and_keep_renumber_what_remains(tmp_path, change, left):
    path = series(tmp_path / "s.orv", count=6)
    with orvlib.open(path, "rw") as c:
        change(c)
        assert len(c) == len(left)
        c.append(99.0, np.full(5, 7))  # follows the remaining subfiles
    with orvlib.open(path) as c:
        t, values = c.read_all()
        assert t.tolist() == [10 + k / 2 for k in left] + [99.0]
        assert values[:, 1].tolist() == left + [7]


def test_rewrite_replaces_what_it_is_given(tmp_path):
    path = tmp_path / "r.orv"
    with orvlib.create(path, subfile=[SPECTRUM, Item("Index", "int")]) as c:
        c.append(1.0, np.ones(5), Index=1)
        c.append(2.0, np.ones(5) * 2, Index=2)
        c.rewrite(0, np.full(5, 9))
        c.rewrite(1, Index=20, t=2.5)
    with orvlib.open(path) as c:
        assert [(s.t, s.y.tolist(), s["Index"]) for s in c] == [(1.0, [9] * 5, 1), (2.5, [2] * 5, 20)]


def test_items_not_given_are_written_empty(tmp_path):
    path = tmp_path / "e.orv"
    with orvlib.create(path, subfile=[SPECTRUM, Item("Index", "int"), Item("Label", "ascii_string")]) as c:
        c.append(1.0, np.ones(5), Index=5, Label="one")
        c.append(2.0, np.ones(5))
    with orvlib.open(path) as c:
        assert (c[1]["Index"], c[1]["Label"]) == (0, "")


def test_header_items_are_a_mapping_kept_in_the_file(tmp_path):
    path = tmp_path / "h.orv"
    header = [Item("Operator", "ascii_string"), Item("Code", "ascii_string", length=4), Item("Wide", "string"),
              Item("Gain", "double"), Item("Levels", "int", axes=[Axis(3)])]
    with orvlib.create(path, header=header, subfile=[SPECTRUM]) as c:
        c.header.update(Operator="Ana Lüthi", Code="ABCDEF", Wide="wide text", Gain=2.5)
        c.header["Levels"] = [1, 2, 3]
        # Bytes that are no UTF-8 pass through unchanged.
        c.header["Wide"] = b"\xe9t\xe9"
    with orvlib.open(path) as c:
        h = c.header
        assert list(h) == ["Operator", "Code", "Wide", "Gain", "Levels"] and len(h) == 5
        assert (h["Operator"], h["Code"], h["Gain"]) == ("Ana Lüthi", "ABC", 2.5)  # a fixed field keeps N-1
        assert h["Wide"].encode("utf-8", "surrogateescape") == b"\xe9t\xe9"
        assert h["Levels"].tolist() == [1, 2, 3] and h["Levels"].dtype == np.int32
        with pytest.raises(KeyError):
            h["Missing"]
        with pytest.raises(orvlib.OrvError, match="open for reading only"):
            h["Gain"] = 3.0


def test_description_file_and_factory(tmp_path):
    header = [Item("Operator", "ascii_string", quantity="Operator", units="none")]
    subfile = [Item("Spectrum", "float", axes=[Axis(1024, "Wavenumber", "cm-1", range=(400, 4000))],
                    quantity="Intensity", units="counts"),
               Item("Gain", "double", quantity="Gain", units="dB")]
    orvlib.write_description(tmp_path / "header.txt", header)
    orvlib.write_description(tmp_path / "subfile.txt", subfile)
    assert (tmp_path / "subfile.txt").read_bytes().splitlines(keepends=True)[1:3] == [
        b'DataDescriptor "Spectrum" 2 0\r\n', b'"Intensity" "counts" TYPE_FLOAT 1 0 0\r\n']
    orvlib.add_to_factory(tmp_path / "header.txt", "py header")
    orvlib.add_to_factory(tmp_path / "subfile.txt", "py spectra")
    try:
        spectra = orvlib.factory("py spectra")
        assert spectra.item("Spectrum") == subfile[0]
        with pytest.raises(KeyError):
            orvlib.factory("PY SPECTRA")
        first = orvlib.create(tmp_path / "a.orv", header=orvlib.factory("py header"), subfile=spectra)
        # A factory directory serves any number of containers at once.
        with first, orvlib.create(tmp_path / "b.orv", header=orvlib.factory("py header"), subfile=spectra) as second:
            second.header["Operator"] = "factory"
            second.append(0.5, np.arange(1024), Gain=3.0)
            assert first.subfile_items == tuple(subfile)
            with pytest.raises(orvlib.OrvError, match="in use"):
                orvlib.destroy_factory()
        with orvlib.open(tmp_path / "b.orv") as c:
            assert c.header["Operator"] == "factory" and c[0]["Gain"] == 3.0
    finally:
        orvlib.destroy_factory()
    with pytest.raises(orvlib.ClosedError):
        spectra.item("Spectrum")
    with pytest.raises(KeyError):
        orvlib.factory("py spectra")


def test_description_file_refuses_what_it_cannot_hold(tmp_path):
    with pytest.raises(ValueError, match="unit"):
        orvlib.write_description(tmp_path / "d.txt", [Item("Gain", "double", quantity="Gain")])


@pytest.mark.parametrize("call, function", [
    (lambda p: orvlib.open(p / "missing.orv"), "orv_open"),
    (lambda p: orvlib.create(p / "x.orv", subfile=[SPECTRUM], flags=0), "orv_create"),
    (lambda p: orvlib.create(p / "x.orv", subfile=[Item("Label", "ascii_string")],
                             flags=orvlib.Flags.TVALUE_TABLE), "orv_create"),
    (lambda p: orvlib.create(p / "x.orv", subfile=[Item("Spectrum", "float", axes=[Axis(-3)])]), None),
    (lambda p: orvlib.add_to_factory(p / "missing.txt", "key"), "orv_addToFactory"),
    (lambda p: orvlib.create(p / "x.orv", subfile=[SPECTRUM]).find(1.0), "orv_getIndex"),
    (lambda p: orvlib.open(series(p / "s.orv"), "rw").rewrite(0, np.ones(6)), None),
], ids=["missing file", "no tvalue flag", "variable size, no offsets", "negative points", "missing description",
        "find in an empty container", "values of another length"])
def test_failures_raise_naming_the_call(tmp_path, call, function):
    with pytest.raises((orvlib.OrvError, ValueError)) as raised:
        call(tmp_path)
    if function is None:
        assert isinstance(raised.value, ValueError) and not isinstance(raised.value, orvlib.OrvError)
    else:
        assert raised.value.function == function and str(raised.value).startswith(function + "(")
        assert str(tmp_path) in str(raised.value)


def test_a_container_is_open_once(tmp_path):
    path = series(tmp_path / "s.orv")
    with orvlib.open(path, "rw"):
        with pytest.raises(orvlib.OrvError) as raised:
            orvlib.open(path)
    assert raised.value.arguments == (str(path), "r")


def test_a_damaged_record_fails_its_read(tmp_path, read_all_loop):
    path = series(tmp_path / "s.orv")
    data = bytearray(path.read_bytes())
    data[504 + 24 + 2 * (24 + 20) + 4] ^= 0xFF  # a value of subfile 2
    path.write_bytes(bytes(data))
    with orvlib.open(path) as c:
        assert c[1].index == 1
        with pytest.raises(orvlib.OrvError, match=r"orv_readSubfile\(<container .*s\.orv'>, 2\)"):
            c[2]
        with pytest.raises(orvlib.OrvError, match=r"orv_readSubfile\(<container .*s\.orv'>, 2\)"):
            c.read_all()


@pytest.mark.parametrize("use", [
    len, lambda c: c[0], lambda c: c.read_all(), lambda c: c.find(10), lambda c: c.append(1.0, np.ones(5)),
    lambda c: c.delete(0), lambda c: c.flags, lambda c: c.header, lambda c: list(iter(c)),
    lambda c: c.__enter__(),
], ids=["len", "index", "read_all", "find", "append", "delete", "flags", "header", "iterate", "with"])
def test_a_closed_container_refuses_use(tmp_path, use):
    c = orvlib.open(series(tmp_path / "s.orv"), "rw")
    header, first = c.header, c[0]
    c.close()
    c.close()  # closing again does nothing
    with pytest.raises(orvlib.ClosedError, match="closed"):
        use(c)
    with pytest.raises(orvlib.ClosedError):
        header["Gain"]
    assert first.y.tolist() == [0, 0, 0, 0, 0]  # what was read stays


def test_spectra_of_spc_samples_round_trip_through_a_container(tmp_path, sample):
    import pellix
    names = ["ebroAVII.spc", "ebroAVIJ.spc", "ebroAVIK.spc"]
    spectra = []
    for name in names:
        with pellix.open(sample(name)) as f:
            spectra.append((float(f.z[0]), f.x, f.y[0]))
    x = spectra[0][1]
    item = Item("Spectrum", "float", axes=[Axis(len(x), "X", type="double")])
    with orvlib.create(tmp_path / "samples.orv", subfile=[item]) as c:
        for z, x, y in spectra:
            c.append(z, y, axes={"Spectrum": x})
    with orvlib.open(tmp_path / "samples.orv") as c:
        for (z, x, y), s in zip(spectra, c):
            assert s.t == z
            np.testing.assert_array_equal(s.x, x)
            np.testing.assert_array_equal(s.y, y.astype(np.float32))
