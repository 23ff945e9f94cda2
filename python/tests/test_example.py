"""The worked example of the docs (docs/examples/flat_foot_contact.py) runs
and agrees with its central differences."""
import pathlib
import runpy

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "examples" / "flat_foot_contact.py"


def test_the_flat_foot_example_agrees_with_central_differences(capsys):
    runpy.run_path(str(EXAMPLE), run_name="__main__")
    assert "the derivative mode agrees with central differences" in capsys.readouterr().out
