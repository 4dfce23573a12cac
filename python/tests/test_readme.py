"""README.md's Python example holds: its session, run by doctest against this build."""
import doctest
import os
import re


SOURCE = os.environ.get("CAB_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))


def test_the_readme_session_holds():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Use from Python", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert blocks, "README.md's Python section shows no example"
    for block in blocks:
        test = doctest.DocTestParser().get_doctest(block, {}, "README.md", "README.md", 0)
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        runner.run(test)
        assert runner.failures == 0 and runner.tries > 0


def test_the_module_docstring_holds():
    import cab

    failures, tries = doctest.testmod(cab, optionflags=doctest.ELLIPSIS)
    assert failures == 0 and tries > 0
