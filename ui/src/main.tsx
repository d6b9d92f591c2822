// The global sheet comes first so the components' own rules follow it.
import './styles/global.css';
import { render } from 'preact';
import { windowBridge } from './bridge';
import { App } from './components/App';

render(<App bridge={windowBridge()} now={Date.now} />, document.getElementById('root')!);
